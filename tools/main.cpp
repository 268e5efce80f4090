#include "driver.h"

#include <csignal>
#include <cstring>
#include <iostream>
#include <new>

namespace {

// Every table of functions the driver offers.
std::vector<const std::vector<driver::Verb> *> verb_tables() {
  return {&driver::measure_verbs(), &driver::spectral_verbs(), &driver::library_verbs()};
}

std::string usage_line(const driver::Verb &verb) {
  std::string line = std::string("nodara ") + verb.name;
  const std::size_t required = verb.arg_names.size() - verb.optional_args;
  for (std::size_t i = 0; i < verb.arg_names.size(); ++i)
    line += i < required ? std::string(" ") + verb.arg_names[i] : std::string(" [") + verb.arg_names[i] + "]";
  return line;
}

void print_help(std::ostream &out) {
  out << "Usage: nodara FUNCTION INPUT.csv OUTPUT.csv [ARGS...]\n"
         "Runs one graph-measure function on a matrix file and writes its result as a matrix file:\n"
         "a per-node result as one column, a single value as a 1 x 1 matrix. Flags are 0 or 1.\n\n"
         "Functions:\n";
  for (const auto *table : verb_tables())
    for (const auto &verb : *table)
      out << "  " << usage_line(verb) << "\n      " << verb.summary << "\n";
}

} // namespace

int main(int argc, char **argv) {
  // A file-size limit is a write error that the driver reports, not the end of the process.
  std::signal(SIGXFSZ, SIG_IGN);
  // A reader of the log on standard output that quits early only loses the rest of the log: its
  // lines are dropped and the work goes on. An output written to that pipe fails as any write.
  std::signal(SIGPIPE, SIG_IGN);
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    print_help(std::cout);
    return 0;
  }
  if (argc < 2) {
    std::cerr
        << "Usage: nodara FUNCTION INPUT.csv OUTPUT.csv [ARGS...] (nodara --help lists the functions)\n";
    return 2;
  }
  const std::string name = argv[1];
  const driver::Args args(argv + 2, argv + argc);
  for (const auto *table : verb_tables())
    for (const auto &verb : *table) {
      if (name != verb.name)
        continue;
      if (args.size() > verb.arg_names.size() || args.size() + verb.optional_args < verb.arg_names.size()) {
        std::cerr << "nodara: wrong arguments; usage: " << usage_line(verb) << "\n";
        return 2;
      }
      driver::set_function_name(name);
      try {
        verb.run(args);
      } catch (const driver::usage_error &e) {
        std::cerr << "nodara " << name << ": " << e.what() << "\n";
        return 2;
      } catch (const std::bad_alloc &) {
        std::cerr << "nodara " << name << ": not enough memory for the result\n";
        return 2;
      }
      return 0;
    }
  std::cerr << "nodara: unknown function '" << name << "' (nodara --help lists the functions)\n";
  return 2;
}
