// Fixed layout of the dialog at 96 dpi; every way of closing it maps to TfrmAbout's rules.
#include "platform/qt/qt_about_dialog.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>

#include "dialog/About.h"
#include "platform/qt/qt_pictures.h"
#include "platform/qt/x11_window_state.h"
#include "res/pictures.h"

namespace pelmor {

namespace {

constexpr int kClientWidth = 246;
constexpr int kClientHeight = 89;

QLabel* addLabel(QWidget* parent, const QString& text, int left, int top) {
    auto* label = new QLabel(text, parent);
    label->move(left, top);
    label->adjustSize();  // the size follows the text
    return label;
}

}  // namespace

QFont dialogFont() {
    QFont font;
    font.setFamilies({QString::fromUtf8(kDialogFontFace), QStringLiteral("MS PGothic"),
                      QStringLiteral("IPAPGothic"), QStringLiteral("IPAexGothic"),
                      QStringLiteral("Noto Sans CJK JP")});
    font.setPixelSize(12);
    return font;
}

QtAboutDialog::QtAboutDialog(TfrmAbout& about, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      about_(about) {
    setWindowTitle(QString::fromUtf8(kAboutCaption));
    setFont(dialogFont());
    setFixedSize(kClientWidth, kClientHeight);
    // Blocks the main window only: the tray icon and its menu keep working meanwhile.
    setWindowModality(Qt::WindowModal);

    addLabel(this, QString::fromUtf8(kProductLine), 12, 9);
    addLabel(this, QString::fromUtf8(kCreditLine), 12, 25);
    auto* picture = new QLabel(this);
    picture->setPixmap(QPixmap::fromImage(toQImage(dialogPicture())));
    picture->setGeometry(189, 45, 32, 32);

    btnOK_ = new QPushButton(QString::fromUtf8(kOkCaption), this);
    btnOK_->setGeometry(169, 8, 67, 25);
    btnOK_->setDefault(true);
    chkOnTop_ = new QCheckBox(QString::fromUtf8(kOnTopCaption), this);
    chkOnTop_->setGeometry(18, 46, 161, 17);
    chkTray_ = new QCheckBox(QString::fromUtf8(kTrayCaption), this);
    chkTray_->setGeometry(18, 64, 145, 17);
    setTabOrder(btnOK_, chkOnTop_);
    setTabOrder(chkOnTop_, chkTray_);
    setTabOrder(chkTray_, btnOK_);

    chkOnTop_->setChecked(about_.chkOnTopChecked);
    chkTray_->setChecked(about_.chkTrayChecked);
    connect(btnOK_, &QPushButton::clicked, this, &QtAboutDialog::okClicked);
    btnOK_->setFocus();
}

void QtAboutDialog::okClicked() {
    about_.chkOnTopChecked = chkOnTop_->isChecked();
    about_.chkTrayChecked = chkTray_->isChecked();
    about_.btnOKClick();
    if (about_.closeRequested) {
        reject();  // every way of closing ends with the same result
    }
}

void QtAboutDialog::keyPressEvent(QKeyEvent* event) {
    // OK is also the cancel button: Esc stores the boxes exactly as OK does. Enter reaches
    // the default button through QDialog.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        btnOK_->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

void QtAboutDialog::showEvent(QShowEvent* event) {
    centreOnDesktop();
    keepOutOfTaskbar(*this);
    QDialog::showEvent(event);
    btnOK_->setFocus();
}

void QtAboutDialog::centreOnDesktop() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) {
        return;
    }
    // Centred by its outer size, frame included, as the window manager will draw it; the
    // window is already created, so move() places the client area inside that frame.
    const QRect desktop = screen->geometry();
    const QMargins frame = expectedFrameMargins(*this);
    const QSize outer = size().grownBy(frame);
    move(std::max(0, (desktop.width() - outer.width()) / 2) + frame.left(),
         std::max(0, (desktop.height() - outer.height()) / 2) + frame.top());
}

}  // namespace pelmor
