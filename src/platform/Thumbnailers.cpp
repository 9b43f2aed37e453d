#include "platform/Thumbnailers.h"

#include "platform/ExtractImage.h"
#include "platform/KeptProcess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMimeDatabase>
#include <QStandardPaths>

#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <system_error>
#include <vector>

namespace {

// How often a running thumbnailer's time and the caller's stop flag are looked at.
constexpr int kPollMs = 50;

struct TRegistry {
  std::vector<std::unique_ptr<TThumbnailerEntry>> Entries;
  QHash<QString, const TThumbnailerEntry*> ByType;
};

// A key file string value with its escapes (\s \n \t \r \\) resolved.
QString UnescapeValue(const QString& value) {
  QString result;
  result.reserve(value.size());
  for (qsizetype i = 0; i < value.size(); ++i) {
    if (value[i] != u'\\' || i + 1 == value.size()) {
      result += value[i];
      continue;
    }
    switch (const QChar next = value[++i]; next.unicode()) {
      case 's':
        result += u' ';
        break;
      case 'n':
        result += u'\n';
        break;
      case 't':
        result += u'\t';
        break;
      case 'r':
        result += u'\r';
        break;
      case '\\':
        result += u'\\';
        break;
      default:
        result += QString(u'\\') + next;  // kept for the list and Exec rules
    }
  }
  return result;
}

// The keys of the [Thumbnailer Entry] group; localised keys are not used.
QHash<QString, QString> ReadEntryGroup(const QString& file) {
  QHash<QString, QString> keys;
  QFile input(file);
  if (!input.open(QIODevice::ReadOnly | QIODevice::Text)) return keys;
  bool inGroup = false;
  while (!input.atEnd()) {
    const QString line = QString::fromUtf8(input.readLine()).trimmed();
    if (line.isEmpty() || line.startsWith(u'#')) continue;
    if (line.startsWith(u'[')) {
      inGroup = line == QLatin1String("[Thumbnailer Entry]");
      continue;
    }
    const qsizetype equals = line.indexOf(u'=');
    if (!inGroup || equals <= 0) continue;
    const QString key = line.left(equals).trimmed();
    if (!keys.contains(key)) keys.insert(key, UnescapeValue(line.mid(equals + 1).trimmed()));
  }
  return keys;
}

bool IsInstalled(const QString& program) {
  if (program.isEmpty()) return false;
  if (!program.contains(u'/')) return !QStandardPaths::findExecutable(program).isEmpty();
  const QFileInfo info(program);
  return info.isAbsolute() && info.isFile() && info.isExecutable();
}

std::unique_ptr<TRegistry> LoadRegistry() {
  auto registry = std::make_unique<TRegistry>();
  const QMimeDatabase mimeDatabase;
  // $XDG_DATA_HOME first, then $XDG_DATA_DIRS in order (defaults as the base-dir rules say).
  for (const QString& dataFolder :
       QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
    const QDir folder(dataFolder + QStringLiteral("/thumbnailers"));
    for (const QString& name : folder.entryList({QStringLiteral("*.thumbnailer")},
                                                QDir::Files | QDir::Readable, QDir::Name)) {
      const QString file = folder.filePath(name);
      const QHash<QString, QString> keys = ReadEntryGroup(file);
      QStringList arguments = SplitExecLine(keys.value(QStringLiteral("Exec")));
      if (arguments.isEmpty()) continue;
      const QString tryExec = keys.value(QStringLiteral("TryExec"));
      if (!IsInstalled(tryExec.isEmpty() ? arguments.first() : tryExec)) continue;
      auto entry = std::make_unique<TThumbnailerEntry>(TThumbnailerEntry{file, arguments});
      for (const QString& listed :
           keys.value(QStringLiteral("MimeType")).split(u';', Qt::SkipEmptyParts)) {
        const QMimeType type = mimeDatabase.mimeTypeForName(listed.trimmed());
        const QString typeName = type.isValid() ? type.name() : listed.trimmed();
        if (!registry->ByType.contains(typeName)) registry->ByType.insert(typeName, entry.get());
      }
      registry->Entries.push_back(std::move(entry));
    }
  }
  return registry;
}

[[noreturn]] void Fail(const QString& message, bool transient = false) {
  throw EShellSysError(message.toStdString(), transient);
}

// The address space a thumbnailer may map. Decoding a page or a video frame at 1024 pixels
// needs far less; a damaged file that makes a decoder allocate without end fails there
// instead of pushing the desktop into swap.
constexpr rlim_t kAddressSpaceLimit = rlim_t{2} << 30;

// What a thumbnailer sees of our environment: the programs' path, the home, the language and
// the base folders (config, data, cache, state). Nothing that reaches the user's session: no
// display, no session bus address, and no XDG_RUNTIME_DIR either, since a bus client that has
// no address looks for the session bus in that folder. Read by name, as the environment's own
// lock allows from any thread.
QByteArrayList ThumbnailerEnvironment() {
  static constexpr const char* kKept[] = {
      "PATH",          "HOME",           "LANG",           "XDG_CONFIG_HOME",
      "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_CONFIG_DIRS",
      "XDG_DATA_DIRS"};
  QByteArrayList environment;
  for (const char* name : kKept)
    if (qEnvironmentVariableIsSet(name)) environment += name + ('=' + qgetenv(name));
  return environment;
}

// How long a stopped thumbnailer may take to go, with all it started.
constexpr std::chrono::milliseconds kStopWait{5000};

}  // namespace

const TThumbnailerEntry* FindThumbnailer(const QString& mimeType) {
  static const std::unique_ptr<TRegistry> registry = LoadRegistry();
  return registry->ByType.value(mimeType, nullptr);
}

QStringList SplitExecLine(const QString& exec) {
  QStringList arguments;
  QString current;
  bool inArgument = false;
  bool quoted = false;
  for (qsizetype i = 0; i < exec.size(); ++i) {
    const QChar c = exec[i];
    if (quoted) {
      if (c == u'"') {
        quoted = false;
      } else if (c == u'\\' && i + 1 < exec.size() &&
                 QStringView(u"\"`$\\").contains(exec[i + 1])) {
        current += exec[++i];
      } else {
        current += c;
      }
    } else if (c == u' ' || c == u'\t') {
      if (inArgument) arguments += current;
      current.clear();
      inArgument = false;
    } else if (c == u'"') {
      quoted = inArgument = true;
    } else {
      current += c;
      inArgument = true;
    }
  }
  if (quoted) return {};
  if (inArgument) arguments += current;
  return arguments;
}

QStringList ExpandThumbnailerArguments(const QStringList& arguments,
                                       const TThumbnailerRequest& request) {
  QStringList expanded;
  for (const QString& argument : arguments) {
    QString result;
    bool onlyOtherCode = false;
    for (qsizetype i = 0; i < argument.size(); ++i) {
      if (argument[i] != u'%' || i + 1 == argument.size()) {
        result += argument[i];
        continue;
      }
      const QChar code = argument[++i];
      if (code == u'i')
        result += request.InputPath;
      else if (code == u'u')
        result += request.InputUri;
      else if (code == u'o')
        result += request.OutputPath;
      else if (code == u's')
        result += QString::number(request.Size);
      else if (code == u'%')
        result += u'%';
      else
        onlyOtherCode = argument.size() == 2;
    }
    if (!onlyOtherCode) expanded += result;
  }
  return expanded;
}

void RunThumbnailer(const TThumbnailerEntry& entry, const TThumbnailerRequest& request,
                    const QString& workFolder, std::chrono::milliseconds limit,
                    const std::atomic<bool>* terminated) {
  const QStringList arguments = ExpandThumbnailerArguments(entry.Arguments, request);
  if (arguments.isEmpty())
    Fail(QStringLiteral("thumbnailer without a command: ") + entry.EntryFile);
  const QString program = arguments.first().contains(u'/')
                              ? arguments.first()
                              : QStandardPaths::findExecutable(arguments.first());
  if (program.isEmpty())
    Fail(QStringLiteral("thumbnailer %1 did not start: not found").arg(arguments.first()), true);
  TKeptProgram kept;
  kept.Program = QFile::encodeName(program);
  for (const QString& argument : arguments) kept.Arguments += QFile::encodeName(argument);
  kept.Environment = ThumbnailerEnvironment();
  kept.WorkFolder = QFile::encodeName(workFolder);
  // CPU time as long as the time limit, rounded up to whole seconds: one thread cannot use
  // more before the clock ends it, so the limit only matters where the clock does not reach,
  // a process that outlives us, and a decoder that spins on many threads.
  const std::int64_t limitMs = std::max<std::int64_t>(limit.count(), 1);
  const auto cpuSeconds = static_cast<rlim_t>(limitMs / 1000 + (limitMs % 1000 != 0 ? 1 : 0));
  kept.Limits = {{RLIMIT_AS, kAddressSpaceLimit}, {RLIMIT_CPU, cpuSeconds}};

  TKeptProcess process;
  QString error;
  if (!process.Start(kept, &error))
    Fail(QStringLiteral("thumbnailer %1 did not start: %2").arg(arguments.first(), error), true);
  QElapsedTimer clock;
  clock.start();
  // Stopped, the keeper kills the thumbnailer and everything it started; a process stuck in
  // the kernel may hold that up, and the worker does not wait for it past kStopWait.
  const auto stop = [&process] {
    process.Stop();
    process.WaitForEnd(kStopWait);
  };
  while (!process.WaitForEnd(std::chrono::milliseconds(kPollMs))) {
    if (terminated && terminated->load(std::memory_order_relaxed)) {
      stop();
      Fail(QStringLiteral("thumbnailer stopped: ") + arguments.first(), true);
    }
    if (clock.elapsed() >= limit.count()) {
      stop();
      Fail(QStringLiteral("thumbnailer timed out after %1 ms: %2")
               .arg(limit.count())
               .arg(arguments.first()));
    }
  }
  if (process.ExecError() != 0)
    Fail(QStringLiteral("thumbnailer %1 did not start: %2")
             .arg(arguments.first(),
                  QString::fromStdString(std::system_category().message(process.ExecError()))),
         true);
  if (process.Lost() || !WIFEXITED(process.WaitStatus()))
    Fail(QStringLiteral("thumbnailer crashed: ") + arguments.first());
  if (WEXITSTATUS(process.WaitStatus()) != 0)
    Fail(QStringLiteral("thumbnailer failed with exit code %1: %2")
             .arg(WEXITSTATUS(process.WaitStatus()))
             .arg(arguments.first()));
}
