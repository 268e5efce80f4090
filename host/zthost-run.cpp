// Plays the host script of the connectivity-matrix plug-in: opens a VMR document, answers the
// plug-in's file dialogs with the given files and runs one study from "InitPlugin" to "Close",
// printing the host's log pane to standard output.
#include "pluginloader.h"
#include "zthost.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

const char *const usage =
    "usage: zthost-run [--plugin PATH] [--vmr PATH] [--host-version X.Y.Z] [--vtc FILE] [--voi FILE]\n"
    "                  [--select \"0,2\"] [--treatment absolute|positive|negative] [--out DIR]\n"
    "                  [--id ID] [--comment TEXT]\n"
    "       zthost-run --info [--plugin PATH]\n";

const char *const connectivityPluginName = "Linkwork";

int fail(const std::string &message) {
  std::fprintf(stderr, "zthost-run: %s\n%s", message.c_str(), usage);
  return 2;
}

// One version number: a whole number from 0 to 2^31 - 1, digits only.
bool parseNumber(const std::string &text, int &number) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
    return false;
  long long value = 0;
  for (char digit : text) {
    value = value * 10 + (digit - '0');
    if (value > INT_MAX)
      return false;
  }
  number = static_cast<int>(value);
  return true;
}

bool parseVersion(const std::string &text, int &major, int &minor, int &patch) {
  const std::size_t first = text.find('.');
  if (first == std::string::npos)
    return false;
  const std::size_t second = text.find('.', first + 1);
  if (second == std::string::npos)
    return false;
  return parseNumber(text.substr(0, first), major) &&
         parseNumber(text.substr(first + 1, second - first - 1), minor) &&
         parseNumber(text.substr(second + 1), patch);
}

// The texts that the host gives the plug-in whole or not at all: a cut path names another file and
// a cut selection other VOIs. Empty when every one fits, else the refusal.
std::string textThatDoesNotFit(const std::map<std::string, std::string> &options) {
  struct Limit {
    const char *option, *what;
    std::size_t room;
  };
  const Limit limits[] = {
      {"--vmr", "path", zthost::vmrPathRoom},
      {"--vtc", "path", zthost::pathRoom},
      {"--voi", "path", zthost::pathRoom},
      {"--out", "path", zthost::pathRoom},
      {"--select", "selection", zthost::parameterRoom("SELECTED_VOIS")},
  };
  for (const Limit &limit : limits) {
    const std::size_t size = options.at(limit.option).size();
    if (size > limit.room)
      return std::string("the ") + limit.what + " of " + limit.option +
             " is too long: " + std::to_string(size) + " bytes, of which at most " +
             std::to_string(limit.room) + " fit the host's buffer";
  }
  return "";
}

bool exists(const std::string &path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0;
}

int info(const std::string &plugin) {
  std::vector<std::string> paths;
  if (!plugin.empty())
    paths.push_back(plugin);
  else
    for (const char *name : {"Linka", "Plexa"})
      if (exists(zthost::builtPluginPath(name)))
        paths.push_back(zthost::builtPluginPath(name));
  int status = 0;
  for (const std::string &path : paths) {
    zthost::PluginLibrary library = zthost::loadPlugin(path);
    if (!library.loaded()) {
      std::fprintf(stderr, "zthost-run: %s\n", library.error.c_str());
      status = 1;
      continue;
    }
    std::printf("%s %s (%s)\n", zthost::pluginText(library, "getPluginName").c_str(),
                zthost::pluginText(library, "getPluginVersion").c_str(), path.c_str());
  }
  if (paths.empty()) {
    std::fprintf(stderr, "zthost-run: no plug-in built\n");
    status = 1;
  }
  return status;
}

} // namespace

int main(int argc, char **argv) {
  std::map<std::string, std::string> options = {{"--plugin", ""},
                                                {"--vmr", "/data/anat.vmr"},
                                                {"--host-version", "2.8.2"},
                                                {"--vtc", ""},
                                                {"--voi", ""},
                                                {"--select", ""},
                                                {"--treatment", "absolute"},
                                                {"--out", ""},
                                                {"--id", ""},
                                                {"--comment", ""}};
  bool showInfo = false;
  for (int i = 1; i < argc; ++i) {
    std::string option = argv[i];
    if (option == "--info") {
      showInfo = true;
      continue;
    }
    if (option == "--help" || option == "-h") {
      std::fputs(usage, stdout);
      return 0;
    }
    if (!options.count(option))
      return fail("unknown option " + option);
    if (i + 1 >= argc)
      return fail("option " + option + " needs a value");
    options[option] = argv[++i];
  }
  if (showInfo)
    return info(options["--plugin"]);

  int major = 0, minor = 0, patch = 0;
  if (!parseVersion(options["--host-version"], major, minor, patch))
    return fail("bad host version " + options["--host-version"]);
  const std::string &treatment = options["--treatment"];
  if (treatment != "absolute" && treatment != "positive" && treatment != "negative")
    return fail("bad treatment " + treatment);
  const std::string tooLong = textThatDoesNotFit(options);
  if (!tooLong.empty())
    return fail(tooLong);

  zthost::reset();
  zthost::setEcho(true);
  zthost::setVersion(major, minor, patch);
  zthost::addDocument(zthost::vmrDocumentType, options["--vmr"]);

  std::string path = options["--plugin"].empty() ? zthost::builtPluginPath("Linka") : options["--plugin"];
  zthost::PluginLibrary library = zthost::loadPlugin(path);
  if (!library.loaded()) {
    std::fprintf(stderr, "zthost-run: %s\n", library.error.c_str());
    return 1;
  }
  // Only the connectivity plug-in plays this script; any other is refused before any of it runs.
  const std::string name = zthost::pluginText(library, "getPluginName");
  if (name != connectivityPluginName) {
    std::fprintf(stderr, "zthost-run: %s is not the connectivity plug-in %s (it reports the name \"%s\")\n",
                 path.c_str(), connectivityPluginName, name.c_str());
    return 2;
  }
  std::unique_ptr<OVZTPluginInterface> plugin = zthost::createPlugin(library);
  if (!plugin) {
    std::fprintf(stderr, "zthost-run: %s has no createPlugin\n", path.c_str());
    return 1;
  }
  if (!plugin->initPlugin())
    return 1;

  auto answer = [](const std::string &file) {
    return file.empty() ? std::nullopt : std::optional<std::string>(file);
  };
  zthost::runCommand(*plugin, "InitPlugin");
  zthost::queueOpenFileAnswer(answer(options["--vtc"]));
  zthost::runCommand(*plugin, "OpenVTC");
  zthost::queueOpenFileAnswer(answer(options["--voi"]));
  zthost::runCommand(*plugin, "OpenVOI");
  zthost::setStringParameter("SELECTED_VOIS", options["--select"]); // fits: checked above
  zthost::runCommand(*plugin, "SetSelectedVOIs");
  zthost::setStringParameter("TREATMENT_VALUES", treatment);
  zthost::runCommand(*plugin, "SetTreatmentValues");
  zthost::queueSaveFileAnswer(answer(options["--out"]));
  zthost::runCommand(*plugin, "SelectOutputDirectory");
  zthost::setStringParameter("USER_COMMENTS", options["--comment"], zthost::TextKind::free);
  zthost::setStringParameter("UNIQUE_ID", options["--id"], zthost::TextKind::free);
  bool started = zthost::runCommand(*plugin, "Start");
  zthost::runCommand(*plugin, "Close");
  return started ? 0 : 1;
}
