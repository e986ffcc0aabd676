/*
 * Builds the About dialog: an icon, the product's name and version, a description and the maker's
 * link stacked beside it, with OK and Help below. Clicking the link sends it to the stored
 * DesktopActions' openUrl, and Help sends help.html to its openPath; both go through openOrSay,
 * which shows a message box if opening fails. The labels get object names, and the link and Help
 * button are kept in members, so tests can find and drive them.
 */
#include "app/gui/about_box.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/gui/icons.h"
#include "app/platform/file_util.h"

namespace paxodor::gui {

std::string helpFilePath() { return file_util::modulePath("help.html"); }

AboutBox::AboutBox(DesktopActions desktop, QWidget* parent)
    : QDialog(parent), desktop_(std::move(desktop)) {
  setWindowTitle(tr("About"));
  const QIcon appIcon = loadIcon(IconId::kApplication);
  setWindowIcon(appIcon);

  auto* icon = new QLabel(this);
  icon->setPixmap(appIcon.pixmap(48, 48));
  icon->setAlignment(Qt::AlignTop | Qt::AlignHCenter);

  auto* product = new QLabel(QStringLiteral("Vantrel Paxodor"), this);
  QFont bold = product->font();
  bold.setBold(true);
  // The point size grows by a quarter of the current one, so 10 pt becomes 12.5 pt.
  bold.setPointSizeF(bold.pointSizeF() * 1.25);
  product->setFont(bold);
  product->setObjectName("product");
  auto* version = new QLabel(QStringLiteral("Version: 12.2.0"), this);
  version->setObjectName("version");
  auto* maker = new QLabel(tr("Converts XPS documents to PDF. Made by Vantrel."), this);
  maker->setWordWrap(true);

  const QString url = QString::fromLatin1(kMakerUrl);
  // The address is HTML-escaped once and fills both %1 places, the href and the visible text. A
  // quote or ampersand in it therefore cannot break the markup.
  link_ = new QLabel(QStringLiteral("<a href=\"%1\">%1</a>").arg(url.toHtmlEscaped()), this);
  link_->setObjectName("link");
  link_->setTextFormat(Qt::RichText);
  link_->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
  link_->setToolTip(url);
  link_->setCursor(Qt::PointingHandCursor);
  // Opened through the platform layer (never through a shell), not by QLabel itself.
  link_->setOpenExternalLinks(false);
  // The connection's context is this dialog, so the lambda stops being called once the dialog is
  // destroyed.
  connect(link_, &QLabel::linkActivated, this, [this](const QString& target) {
    openOrSay(this, desktop_.openUrl, target.toStdString());
  });

  auto* texts = new QVBoxLayout;
  texts->addWidget(product);
  texts->addWidget(version);
  texts->addSpacing(6);
  texts->addWidget(maker);
  texts->addWidget(link_);
  texts->addStretch();

  auto* top = new QHBoxLayout;
  top->addWidget(icon);
  top->addSpacing(12);
  top->addLayout(texts, 1);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  help_ = buttons->addButton(tr("Help"), QDialogButtonBox::HelpRole);
  // Help is not a default button even when it has focus, so Enter reaches OK.
  help_->setAutoDefault(false);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  // Help only opens the page. It never accepts, so the dialog stays open.
  connect(help_, &QPushButton::clicked, this,
          [this] { openOrSay(this, desktop_.openPath, helpFilePath()); });

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(buttons);
  setMinimumWidth(420);
}

}  // namespace paxodor::gui
