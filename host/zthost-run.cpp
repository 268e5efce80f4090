// Plays the host script of the connectivity-matrix plug-in: opens a VMR document, answers the
// plug-in's file dialogs with the given files and runs one study from "InitPlugin" to "Close",
// printing the host's log pane to standard output.
#include "pluginloader.h"
#include "zthost.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const char *const usage =
    "usage: zthost-run --vtc FILE --voi FILE --select LIST --out DIR --id ID [OPTION...]\n"
    "       zthost-run --info [--plugin PATH]\n";

const char *const help =
    "\nRuns one connectivity study through the plug-in, as the host's script would.\n"
    "\n"
    "A run needs:\n"
    "  --vtc FILE          the functional time courses (VTC file)\n"
    "  --voi FILE          the volumes of interest (VOI file)\n"
    "  --select LIST       the VOIs to correlate, by index from 0, separated by \",\" (\"0,2\")\n"
    "  --out DIR           the folder for the results: a new one, which the run makes; it refuses\n"
    "                      a folder that exists already\n"
    "  --id ID             the study identifier written into the manifest\n"
    "Optional:\n"
    "  --treatment absolute|positive|negative\n"
    "                      what is kept of each correlation r: |r|, r where r >= 0, or |r| where\n"
    "                      r < 0, and 0 elsewhere (default absolute)\n"
    "  --comment TEXT      a comment written into the manifest\n"
    "  --vmr PATH          the anatomical document (VMR) that the host has open: only its path\n"
    "                      is used, written into the manifest; the file is never read\n"
    "                      (default /data/anat.vmr)\n"
    "  --host-version X.Y.Z\n"
    "                      the version the host reports (default 2.8.2; the plug-in needs\n"
    "                      2.6.0 or later)\n"
    "  --plugin PATH       the plug-in library (default: the built libLinka)\n"
    "  --info              name and version of the built plug-ins, or of --plugin PATH\n"
    "\n"
    "An option's value follows it as the next argument or after \"=\" (--id=S1). The VTC and VOI\n"
    "files must be readable, the selection whole numbers naming each VOI once. Relative paths are\n"
    "taken from the current folder and reach the plug-in, and the manifest, as absolute paths.\n"
    "\n"
    "Exit status: 0 when the study was written; 1 when the plug-in refused or failed (its log on\n"
    "standard output says why, or one line on standard error when a call into it ended with an\n"
    "exception); 2 when zthost-run refused before the plug-in ran.\n";

const char *const connectivityPluginName = "Linkwork";

// The message on one line, whatever line breaks the user's words hold.
std::string oneLine(std::string message) {
  std::replace(message.begin(), message.end(), '\n', ' ');
  std::replace(message.begin(), message.end(), '\r', ' ');
  return message;
}

int fail(const std::string &message) {
  std::fprintf(stderr, "zthost-run: %s\n%sSee zthost-run --help for what each option is for.\n",
               oneLine(message).c_str(), usage);
  return 2;
}

// A refusal that the user's words explain on their own: one line, no usage text.
int refuse(const std::string &message) {
  std::fprintf(stderr, "zthost-run: %s\n", oneLine(message).c_str());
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
// a cut selection other VOIs. Empty when every one fits, else the refusal. `typed` holds the paths
// as the user gave them, before they were made absolute.
std::string textThatDoesNotFit(const std::map<std::string, std::string> &options,
                               const std::map<std::string, std::string> &typed) {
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
    const std::string &text = options.at(limit.option);
    const std::size_t size = text.size();
    const auto given = typed.find(limit.option);
    const bool grown = given != typed.end() && given->second != text;
    if (size > limit.room)
      return std::string("the ") + limit.what + " of " + limit.option +
             " is too long: " + std::to_string(size) + " bytes" + (grown ? " once made absolute" : "") +
             ", of which at most " + std::to_string(limit.room) + " fit the host's buffer";
  }
  return "";
}

// Why the plug-in could not make the output folder `out`, in the user's words; empty when it can
// as far as can be told beforehand. The plug-in makes it with one mkdir and says nothing when that
// fails, so every reason a mkdir would fail on is looked for here first.
std::string outputFolderProblem(const std::string &out) {
  struct stat info;
  if (lstat(out.c_str(), &info) == 0)
    return "--out " + out + " exists already: a run writes into a new folder that it makes itself, " +
           "so remove it or pick another";
  if (errno != ENOENT && errno != ENOTDIR)
    return "--out " + out + " cannot be made: " + std::strerror(errno);
  std::string parent = out;
  while (parent.size() > 1 && parent.back() == '/')
    parent.pop_back();
  const std::size_t slash = parent.rfind('/');
  parent = slash == std::string::npos ? "." : slash == 0 ? "/" : parent.substr(0, slash);
  if (stat(parent.c_str(), &info) != 0) {
    if (errno == ENOENT)
      return "--out " + out + " cannot be made: the folder " + parent + " does not exist";
    if (errno == ENOTDIR)
      return "--out " + out + " cannot be made: " + parent + " is not a folder";
    return "--out " + out + " cannot be made: " + parent + ": " + std::strerror(errno);
  }
  if (!S_ISDIR(info.st_mode))
    return "--out " + out + " cannot be made: " + parent + " is not a folder";
  // Root passes every permission bit, not a read-only file system: access() knows both.
  if (access(parent.c_str(), W_OK | X_OK) != 0)
    return "--out " + out + " cannot be made: " + parent + " is not writable (" + std::strerror(errno) + ")";
  return "";
}

// What is wrong with a selection, empty when nothing is. The plug-in reads each piece by its leading
// digits (after blanks and a sign) and clamps them to int, so "a" is 0 and "2x" is 2, and it keeps a
// VOI that is named twice as two rows of one time course: either is a typing mistake that would give
// a study of other VOIs than the user named, so only whole numbers, each VOI once, pass. Blanks
// around a number and empty pieces (",," or a last ",") change nothing that the plug-in reads.
std::string selectionProblem(const std::string &selection) {
  std::vector<long> seen;
  std::size_t begin = 0;
  while (begin <= selection.size()) {
    std::size_t end = selection.find(',', begin);
    if (end == std::string::npos)
      end = selection.size();
    const std::string piece = selection.substr(begin, end - begin);
    begin = end + 1;
    if (piece.empty())
      continue;
    const char *const blanks = " \t\n\v\f\r";
    const std::size_t first = piece.find_first_not_of(blanks);
    std::string number = first == std::string::npos ? "" : piece.substr(first);
    number.erase(number.find_last_not_of(blanks) + 1);
    const std::size_t digits = !number.empty() && (number[0] == '+' || number[0] == '-') ? 1 : 0;
    if (number.size() == digits || number.find_first_not_of("0123456789", digits) != std::string::npos)
      return "the --select piece \"" + piece + "\" is not a whole number";
    errno = 0;
    const long value = std::strtol(number.c_str(), nullptr, 10);
    if (errno == ERANGE || value < INT_MIN || value > INT_MAX)
      return "the --select piece \"" + piece + "\" is out of range for a VOI index";
    if (std::find(seen.begin(), seen.end(), value) != seen.end())
      return "--select names VOI " + std::to_string(value) + " twice";
    seen.push_back(value);
  }
  return "";
}

// `path` as a host's file dialog gives it: absolute, the name as typed below the folder shown, here
// the current one `folder`. Neither links nor ".." are resolved: with a link on the way, "a/../b"
// need not be "b", so cleaning a path by its letters could name another file. Only leading "./"
// pieces go, as they never change what a path names. An empty path stays empty: it names no file.
std::string absolutePath(const std::string &path, const std::string &folder) {
  if (path.empty() || path[0] == '/')
    return path;
  std::size_t from = 0;
  while (path.compare(from, 2, "./") == 0) {
    from += 2;
    while (from < path.size() && path[from] == '/')
      ++from;
  }
  return (folder == "/" ? folder : folder + "/") + path.substr(from);
}

// The current folder as the system names it; false, with errno set, when it cannot be named (it was
// removed, or a folder above it cannot be searched).
bool currentFolder(std::string &folder) {
  std::vector<char> buffer(PATH_MAX);
  while (!getcwd(buffer.data(), buffer.size())) {
    if (errno != ERANGE)
      return false;
    buffer.resize(buffer.size() * 2);
  }
  folder = buffer.data();
  return true;
}

// Why the input file `path` of `option` cannot be read, in the system's words; empty when it can, as
// far as its first byte tells. The host reads its study files as regular files only; a FIFO or a
// device is neither opened here, where it could block or change, nor read by the host.
std::string unreadable(const std::string &option, const std::string &path) {
  const std::string refused = option + " " + path + " cannot be read: ";
  struct stat info;
  if (stat(path.c_str(), &info) != 0)
    return refused + std::strerror(errno);
  if (S_ISDIR(info.st_mode))
    return refused + std::strerror(EISDIR);
  if (!S_ISREG(info.st_mode))
    return refused + "it is not a regular file";
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0)
    return refused + std::strerror(errno);
  // A file that opens may still refuse its bytes (a file of the kernel's, a failing disk).
  char byte;
  ssize_t got;
  while ((got = pread(fd, &byte, 1, 0)) < 0 && errno == EINTR) {
  }
  const int error = errno;
  close(fd);
  return got < 0 ? refused + std::strerror(error) : "";
}

// Removes the folder `out` that this run made and holds open as `made`, when the path still leads to
// that very folder and it is empty; says so on standard error. Held open, the folder keeps its inode
// even once another program removed it, so a folder made in its place never has its device and
// inode, and stays. A folder that holds anything stays as well: rmdir refuses it.
void removeIfEmpty(const std::string &out, int made) {
  struct stat held, now;
  if (fstat(made, &held) != 0 || lstat(out.c_str(), &now) != 0 || !S_ISDIR(now.st_mode) ||
      now.st_dev != held.st_dev || now.st_ino != held.st_ino)
    return;
  if (rmdir(out.c_str()) == 0)
    std::fprintf(stderr, "zthost-run: the run failed; the empty folder %s that it made is removed\n",
                 out.c_str());
}

// The log pane's line for an output folder that the plug-in could not make, with the reason
// `error` (an errno value; 0 when none is known).
void logUnmadeFolder(const std::string &out, int error) {
  std::printf("zthost-run: the output folder %s could not be made%s%s\n", out.c_str(), error ? ": " : "",
              error ? std::strerror(error) : "");
  std::fflush(stdout);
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
    if (!zthost::isPlugin(library)) {
      std::fprintf(stderr, "zthost-run: %s is not a plug-in: it exports no createPlugin\n", path.c_str());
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
  // A file-size limit is a write error that the run reports, not the end of the process.
  std::signal(SIGXFSZ, SIG_IGN);
  // A log reader that quits (a pipe into head or grep -q) must not end the run halfway, leaving its
  // temporaries and a folder that refuses the retry: a log line that cannot be written is dropped.
  std::signal(SIGPIPE, SIG_IGN);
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
  if (argc < 2)
    return fail("nothing to run: a run needs --vtc, --voi, --select, --out and --id");
  bool showInfo = false;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--info") {
      showInfo = true;
      continue;
    }
    if (argument == "--help" || argument == "-h") {
      std::fputs(usage, stdout);
      std::fputs(help, stdout);
      return 0;
    }
    // "--name=value" as well as "--name value"; the value may hold "=" itself, and may be empty.
    const std::size_t equals = argument.rfind("--", 0) == 0 ? argument.find('=') : std::string::npos;
    const std::string option = argument.substr(0, equals);
    if (option == "--info" || option == "--help")
      return fail("option " + option + " takes no value");
    if (!options.count(option))
      return fail("unknown option " + option);
    if (equals != std::string::npos)
      options[option] = argument.substr(equals + 1);
    else if (i + 1 < argc)
      options[option] = argv[++i];
    else
      return fail("option " + option + " needs a value");
  }
  if (showInfo)
    return info(options["--plugin"]);

  int major = 0, minor = 0, patch = 0;
  if (!parseVersion(options["--host-version"], major, minor, patch))
    return fail("bad host version " + options["--host-version"]);
  const std::string &treatment = options["--treatment"];
  if (treatment != "absolute" && treatment != "positive" && treatment != "negative")
    return fail("bad treatment " + treatment + ": --treatment is absolute, positive or negative");
  if (const std::string problem = selectionProblem(options["--select"]); !problem.empty())
    return fail("bad selection " + options["--select"] + ": " + problem);

  // The host's file dialogs and documents give absolute paths, and the manifest keeps them as given:
  // a relative one would name another file, or none, wherever the manifest is read from elsewhere.
  std::map<std::string, std::string> typed;
  for (const char *option : {"--vmr", "--vtc", "--voi", "--out"})
    if (const std::string &path = options[option]; !path.empty() && path[0] != '/') {
      std::string folder;
      if (!currentFolder(folder))
        return refuse(std::string(option) + " " + path +
                      " is relative, and the current folder cannot be named: " + std::strerror(errno));
      typed[option] = path;
      options[option] = absolutePath(path, folder);
    }
  const std::string tooLong = textThatDoesNotFit(options, typed);
  if (!tooLong.empty())
    return fail(tooLong);
  // The plug-in would only log a checklist for a file that it cannot link, with no word of why.
  for (const char *option : {"--vtc", "--voi"})
    if (!options[option].empty())
      if (const std::string problem = unreadable(option, options[option]); !problem.empty())
        return refuse(problem);
  const std::string &out = options["--out"];
  if (!out.empty())
    if (const std::string problem = outputFolderProblem(out); !problem.empty())
      return refuse(problem);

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
  if (!zthost::isPlugin(library)) {
    std::fprintf(stderr, "zthost-run: %s is not a plug-in: it exports no createPlugin\n", path.c_str());
    return 2;
  }
  // Only the connectivity plug-in plays this script; any other is refused before any of it runs.
  const std::string name = zthost::pluginText(library, "getPluginName");
  if (name != connectivityPluginName) {
    std::fprintf(stderr, "zthost-run: %s is not the connectivity plug-in %s (it reports the name \"%s\")\n",
                 path.c_str(), connectivityPluginName, name.c_str());
    return 2;
  }
  std::unique_ptr<OVZTPluginInterface> plugin;
  if (!zthost::callPlugin("zthost-run", "createPlugin", [&] { plugin = zthost::createPlugin(library); }))
    return 1;
  if (!plugin) {
    std::fprintf(stderr, "zthost-run: %s has no createPlugin\n", path.c_str());
    return 1;
  }
  bool ready = false;
  if (!zthost::callPlugin("zthost-run", "initPlugin", [&] { ready = plugin->initPlugin(); }) || !ready)
    return 1;

  // A command that ends with an exception ends the script there: no command runs after it, and the
  // run has failed.
  bool thrown = false;
  auto command = [&](const char *name) {
    const std::string call = std::string("\"") + name + "\"";
    bool result = false;
    thrown = thrown || !zthost::callPlugin("zthost-run", call.c_str(),
                                           [&] { result = zthost::runCommand(*plugin, name); });
    return result;
  };
  auto answer = [](const std::string &file) {
    return file.empty() ? std::nullopt : std::optional<std::string>(file);
  };
  command("InitPlugin");
  zthost::queueOpenFileAnswer(answer(options["--vtc"]));
  command("OpenVTC");
  zthost::queueOpenFileAnswer(answer(options["--voi"]));
  command("OpenVOI");
  zthost::setStringParameter("SELECTED_VOIS", options["--select"]); // fits: checked above
  command("SetSelectedVOIs");
  zthost::setStringParameter("TREATMENT_VALUES", treatment);
  command("SetTreatmentValues");
  zthost::queueSaveFileAnswer(answer(out));
  // The folder is this run's only when the plug-in's own mkdir made it; it is held open from then on.
  // When that mkdir fails, the plug-in returns at once and says nothing: errno still holds the
  // system's reason, which the log gives on the line before the checklist that "Start" then shows.
  errno = 0;
  const bool outputSelected = command("SelectOutputDirectory");
  const int notMade = errno;
  const int made = outputSelected ? open(out.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC) : -1;
  if (!outputSelected && !thrown && !out.empty())
    logUnmadeFolder(out, notMade);
  zthost::setStringParameter("USER_COMMENTS", options["--comment"], zthost::TextKind::free);
  zthost::setStringParameter("UNIQUE_ID", options["--id"], zthost::TextKind::free);
  const bool started = command("Start");
  command("Close");
  const bool succeeded = started && !thrown;
  // A failed run leaves no empty folder behind, which would only refuse the retry.
  if (made >= 0) {
    if (!succeeded)
      removeIfEmpty(out, made);
    close(made);
  }
  return succeeded ? 0 : 1;
}
