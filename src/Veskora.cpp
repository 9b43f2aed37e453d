// Program entry: one window, the message loop, and the end when the window closes.

#include <QApplication>
#include <QIcon>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "explorer/CommandLine.h"
#include "explorer/UniversalExplorerForm.h"
#include "explorer/Version.h"
#include "platform/EndRequest.h"
#include "platform/IconTheme.h"

namespace {

bool HasEnvironment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

}  // namespace

int main(int argc, char* argv[]) {
  QList<QByteArray> arguments;
  for (int index = 1; index < argc; ++index) arguments.append(QByteArray(argv[index]));
  const TCommandLine commandLine = ParseCommandLine(arguments);
  if (commandLine.Action != TCommandLine::clRun) {
    const QByteArray text = commandLine.Text.toLocal8Bit();
    std::fputs(text.constData(), commandLine.Action == TCommandLine::clError ? stderr : stdout);
    return CommandLineExitCode(commandLine);
  }

  // Without a display Qt would abort with a plugin error; say what is missing instead.
  if (!HasEnvironment("QT_QPA_PLATFORM") && !HasEnvironment("DISPLAY") &&
      !HasEnvironment("WAYLAND_DISPLAY")) {
    std::fputs(
        "veskora: no graphical display is available (neither DISPLAY nor WAYLAND_DISPLAY is "
        "set), so the window cannot be shown.\n",
        stderr);
    return 1;
  }

  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("veskora"));
  QApplication::setApplicationDisplayName(QStringLiteral("Veskora"));
  QApplication::setApplicationVersion(QLatin1String(kVeskoraVersion));
  QGuiApplication::setDesktopFileName(QStringLiteral("veskora"));
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/veskora.svg")));
  SetUpIconTheme();

  TUniversalExplorerForm window;
  window.UseSettingsFile(DefaultSettingsPath(), !commandLine.Folder.isEmpty());
  window.show();
  // A request to end (a session ending, `kill`, Ctrl+C in a terminal) closes the window as its
  // close button would, so the settings are written. Caught from when the window is up and the
  // folder given is listed; until then such a signal ends the program as usual.
  std::unique_ptr<TEndRequest> endRequest;
  // Listed once the window is up, so that the listing's progress shows in it.
  QTimer::singleShot(0, &window, [&window, &commandLine, &endRequest] {
    if (!commandLine.Folder.isEmpty()) ListFolderAtStart(window, commandLine.Folder);
    endRequest = std::make_unique<TEndRequest>([&window] { window.close(); });
  });
  return application.exec();
}
