// A user who may write a run's directory, swapping names there: each pair of names given on
// the command line is exchanged in one atomic step (renameat2 with RENAME_EXCHANGE), pair
// after pair, over and over, until the process is ended, with a pause of PAUSE microseconds
// after every round (none when it is 0). Both names of a pair exist at every moment. Writes
// "swapping" on standard output once the first round is done, so that a test can wait for
// it. Used by tests/cli/shared_directories.sh.
// Usage: kestrune-swap-names PAUSE NAME OTHER [NAME OTHER ...]

#include <fcntl.h>
#include <stdio.h>  // renameat2, RENAME_EXCHANGE
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  if (argc < 4 || argc % 2 != 0) {
    ::fprintf(stderr, "usage: %s PAUSE NAME OTHER [NAME OTHER ...]\n", argv[0]);
    return 2;
  }
  const auto pause = static_cast<useconds_t>(std::strtoul(argv[1], nullptr, 10));
  for (unsigned long round = 0;; ++round) {
    if (round > 0 && pause > 0) ::usleep(pause);
    for (int i = 2; i + 1 < argc; i += 2) {
      if (::renameat2(AT_FDCWD, argv[i], AT_FDCWD, argv[i + 1], RENAME_EXCHANGE) != 0) {
        ::fprintf(stderr, "exchanging %s and %s: %s\n", argv[i], argv[i + 1], ::strerror(errno));
        return 1;
      }
    }
    if (round == 0) {
      ::printf("swapping\n");
      ::fflush(stdout);
    }
  }
}
