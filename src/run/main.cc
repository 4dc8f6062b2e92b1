// The program's entry point: the command line in, the exit status out.

#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/platform.h"
#include "run/run.h"

int main(int argc, char** argv) {
  const std::vector<std::string> arguments(argv, argv + argc);
  return kestrune::RunKestrune(kestrune::SystemPlatform(), kestrune::SystemConsoleStreams(),
                               arguments);
}
