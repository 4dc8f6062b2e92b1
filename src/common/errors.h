// The two ways a run stops early. Both are thrown where the failure is seen and caught in one
// place near main (RunKestrune), which writes the lines and picks the exit status. A failed
// file operation that comes too late to stop the run travels back as the same record.
#pragma once

#include <string>
#include <utility>

#include "common/exit_status.h"
#include "common/numbers.h"
#include "platform/platform.h"

namespace kestrune {

// A fatal condition with its message and exit status 1 to 4. The catcher removes the run's
// own busy flag, writes the message and "Exiting with errorlevel N".
struct FatalEnd {
  std::string message;
  ExitStatus status;
};

// A guarded file operation that failed. Thrown, it is the run-time I/O error stop: the
// catcher removes the run's own busy flag, writes one line on standard error naming the
// error number and ends with that number. Once the run's work is done and durable (every
// mark written and synced), a failure changes nothing of what the run did: it is returned
// instead of thrown, and the run reports it as a warning and still ends normally.
struct IoErrorStop {
  int error;
  std::string operation;  // what was being done, e.g. "writing"
  std::string fileName;
};

// The error number of an I/O error stop caused by heap exhaustion.
inline constexpr int kOutOfMemoryError = 203;

// What an error number means. Heap exhaustion has a number of the program's own, which the
// system does not know.
inline std::string ErrorDescription(const Platform& platform, int error) {
  return error == kOutOfMemoryError ? "out of memory" : platform.ErrorText(error);
}

// What an error number means, and the number, as the warnings say it: "Permission denied
// (error 13)".
inline std::string ErrorWithNumber(const Platform& platform, int error) {
  return ErrorDescription(platform, error) + " (error " + DecimalText(error) + ")";
}

// Turns a failed guarded operation into the run-time I/O error stop.
inline void CheckIo(int error, const char* operation, const std::string& fileName) {
  if (error != 0) throw IoErrorStop{error, operation, fileName};
}

}  // namespace kestrune
