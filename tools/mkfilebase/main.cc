// mkfilebase DESCRIPTION.json OUTDIR: builds the board tree that the description describes.
#include <getopt.h>

#include <cstdio>
#include <string>

#include "mkfilebase/mkfilebase.h"

namespace {

// --help.
constexpr const char* help_text =
    "Usage: mkfilebase DESCRIPTION.json OUTDIR\n"
    "       mkfilebase --help | --version\n"
    "\n"
    "Writes the NEB board that the JSON description describes under OUTDIR: nebbbs.cnf,\n"
    "forum.dat, the \"dirs\" files, the filebase and the description's text files.\n"
    "\n"
    "  -h, --help     show this text and exit\n"
    "  -V, --version  show the version and exit\n"
    "\n"
    "Exit codes: 0 the board was written; 1 the description was refused or a file\n"
    "could not be written; 2 wrong command line.\n";

// Says a usage error on stderr: "mkfilebase: TEXT" and the hint to --help. Gives 2.
int usage_error(const std::string& text) {
  std::fprintf(stderr, "mkfilebase: %s\nTry 'mkfilebase --help' for more information.\n", text.c_str());
  return 2;
}

}  // namespace

// Options are handled before operands are counted, so --help or --version exits 0 even when the
// operands are wrong.
int main(int argc, char** argv) {
  static const option long_options[] = {{"help", no_argument, nullptr, 'h'},
                                        {"version", no_argument, nullptr, 'V'},
                                        {nullptr, 0, nullptr, 0}};
  opterr = 0;  // the messages below say it in this program's words
  for (int c; (c = getopt_long(argc, argv, ":hV", long_options, nullptr)) != -1;) {
    // The argv word that getopt_long just consumed, quoted in the error messages. The bounds check
    // keeps the index inside argv.
    const std::string word = optind > 0 && optind <= argc ? argv[optind - 1] : "";
    switch (c) {
      case 'h':
        std::fputs(help_text, stdout);
        return 0;
      case 'V':
        std::printf("mkfilebase (tallydex) %s\n", TX_VERSION);
        return 0;
      default:
        // optopt of zero is treated as an unknown long option, and the whole word is quoted:
        // "--foo" gives "unrecognized option '--foo'".
        if (optopt == 0) return usage_error("unrecognized option '" + word + "'");
        if (word.starts_with("--")) {
          // A known long option given a value is reported by name alone: "--help=x" gives "option
          // '--help' doesn't allow an argument".
          return usage_error("option '" + word.substr(0, word.find('=')) + "' doesn't allow an argument");
        }
        // An unknown short option is named by its letter: "-x" gives "invalid option -- 'x'".
        return usage_error(std::string("invalid option -- '") + static_cast<char>(optopt) + "'");
    }
  }
  const int operands = argc - optind;
  // Exactly two operands are needed. Zero and one get different messages, and a third operand is
  // quoted as extra.
  if (operands < 2) return usage_error(operands == 0 ? "missing DESCRIPTION.json and OUTDIR" : "missing OUTDIR");
  if (operands > 2) return usage_error(std::string("extra operand '") + argv[optind + 2] + "'");
  std::string error;
  // The first operand is the description file and the second is the output directory. A refusal
  // prints the builder's error text and exits 1.
  if (!tx::mkfb::build_board_file(argv[optind], argv[optind + 1], &error)) {
    std::fprintf(stderr, "mkfilebase: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
