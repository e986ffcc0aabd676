/*
 * Starts the program in order: an instance lock, then the Qt application, then the engine module,
 * then the secret store, settings store, post-processor and standard dialogs, which are bundled
 * into MainDialogServices. The main dialog holds plain pointers into objects owned by locals of
 * runProgram. Those locals are declared before the dialog, so they are destroyed after it. An
 * engine that fails to load ends the program before the secret store or settings path is opened.
 */
#include "app/gui/app_main.h"

#include <QApplication>
#include <QMessageBox>
#include <QScreen>
#include <cstdio>
#include <cstdlib>

#include "app/core/post_processor.h"
#include "app/core/settings_store.h"
#include "app/gui/icons.h"
#include "app/gui/main_dialog.h"
#include "app/platform/engine_library.h"
#include "app/platform/file_util.h"
#include "app/platform/instance_lock.h"
#include "app/platform/secret_store.h"

namespace paxodor::gui {

void showEngineLoadFailure(QWidget* parent) {
  QMessageBox box(QMessageBox::Critical, QString::fromUtf8(EngineLibrary::kMessageCaption),
                  QString::fromUtf8(EngineLibrary::kLoadFailedMessage), QMessageBox::Ok, parent);
  box.exec();
}

int runProgram(int argc, char** argv) {
  // A second instance ends at once and silently, before it touches the display.
  InstanceLock lock;
  // This returns before QApplication is constructed, so a second instance opens no window.
  if (lock.acquire(file_util::executableBaseName()) == InstanceLock::Result::kHeld) return 0;

  QApplication app(argc, argv);
  QApplication::setWindowIcon(loadIcon(IconId::kApplication));

  std::string why;
  // When loading fails, why holds the reason. It goes to stderr, and the box has no parent because
  // no window exists yet.
  const std::unique_ptr<EngineLibrary> engine = EngineLibrary::loadBesideExecutable(&why);
  if (!engine) {
    std::fprintf(stderr, "paxodor: %s\n", why.c_str());
    showEngineLoadFailure(nullptr);
    return 1;
  }

  const std::unique_ptr<SecretStore> secrets = openSecretStore(secretFilePath());
  const char* xdgConfigHome = std::getenv("XDG_CONFIG_HOME");
  const std::string base = file_util::baseFolder();
  // An unset XDG_CONFIG_HOME is passed on as an empty string.
  SettingsStore store(SettingsStore::prepareSettingsPath(xdgConfigHome ? xdgConfigHome : "", base),
                      *secrets);
  const std::unique_ptr<PostProcessor> postProcessor = makeDefaultPostProcessor();
  QtDialogs dialogs;

  MainDialogServices services;
  services.store = &store;
  services.defaultOutputFolder = file_util::defaultOutputFolder(base);
  services.addFileFallback = base;
  services.worker.engine = engine->api();
  services.worker.postProcessor = postProcessor.get();
  services.dialogs = &dialogs;
  services.desktop = DesktopActions::system();

  MainDialog dialog(std::move(services));
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    // The dialog is centred on the primary screen's available area. For example, an area centred
    // at (960,520) and a dialog rect centred at (300,200) give the position (660,320). Without a
    // primary screen, the dialog keeps its default position.
    dialog.move(screen->availableGeometry().center() - dialog.rect().center());
  }
  dialog.exec();
  // The exit code is 0 whichever way the dialog closed.
  return 0;
}

}  // namespace paxodor::gui
