// The dialog on Qt Widgets: the core's layout at 96 dpi, and every way of closing it passed to
// TfrmAbout.
#include "platform/qt/qt_about_dialog.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <algorithm>
#include <array>

#include "dialog/About.h"
#include "platform/qt/qt_form_layout.h"
#include "platform/qt/qt_pictures.h"
#include "platform/qt/x11_window_state.h"
#include "res/pictures.h"

namespace pelmor {

namespace {

QLabel* addLabel(QWidget* parent, const char* text, const FormRect& at) {
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->move(at.left, at.top);
    label->adjustSize();  // the size follows the text
    return label;
}

}  // namespace

QFont dialogFont() {
    QFont font;
    font.setFamilies({QString::fromUtf8(kDialogFontFace), QStringLiteral("MS PGothic"),
                      QStringLiteral("IPAPGothic"), QStringLiteral("IPAexGothic"),
                      QStringLiteral("Noto Sans CJK JP")});
    font.setPixelSize(kAboutFontHeight);
    return font;
}

QtAboutDialog::QtAboutDialog(TfrmAbout& about, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      about_(about) {
    setWindowTitle(QString::fromUtf8(kAboutCaption));
    setFont(dialogFont());
    setFixedSize(kAboutClientWidth, kAboutClientHeight);
    // Blocks the main window only: the tray icon and its menu keep working meanwhile.
    setWindowModality(Qt::WindowModal);

    addLabel(this, kProductLine, kLabel1Rect);
    addLabel(this, kCreditLine, kLabel2Rect);
    auto* picture = new QLabel(this);
    // At the screen's whole factor, each pixel a solid block: Qt smooths a picture it enlarges.
    const int factor = std::max(1, qRound(devicePixelRatioF()));
    QPixmap art = QPixmap::fromImage(toQImage(scaled(dialogPicture(), factor)));
    art.setDevicePixelRatio(factor);
    picture->setPixmap(art);
    picture->setGeometry(toQRect(kImage1Rect));

    btnOK_ = new QPushButton(QString::fromUtf8(kOkCaption), this);
    btnOK_->setGeometry(toQRect(kBtnOKRect));
    btnOK_->setDefault(true);
    chkOnTop_ = new QCheckBox(QString::fromUtf8(kOnTopCaption), this);
    chkOnTop_->setGeometry(toQRect(kChkOnTopRect));
    chkTray_ = new QCheckBox(QString::fromUtf8(kTrayCaption), this);
    chkTray_->setGeometry(toQRect(kChkTrayRect));
    // The focus goes round: the last control's next is the first again.
    for (std::size_t i = 0; i < kAboutTabOrder.size(); ++i) {
        setTabOrder(control(kAboutTabOrder[i]),
                    control(kAboutTabOrder[(i + 1) % kAboutTabOrder.size()]));
    }

    chkOnTop_->setChecked(about_.chkOnTopChecked);
    chkTray_->setChecked(about_.chkTrayChecked);
    // Enter reaches the default button through QDialog, as a click does.
    connect(btnOK_, &QPushButton::clicked, this, [this] { exitBy(AboutExit::OkButton); });
    control(kAboutTabOrder.front())->setFocus();
}

QWidget* QtAboutDialog::control(AboutControl which) const {
    const std::array<QWidget*, 3> controls{btnOK_, chkOnTop_, chkTray_};  // AboutControl's order
    return controls[static_cast<std::size_t>(which)];
}

void QtAboutDialog::exitBy(AboutExit how) {
    about_.chkOnTopChecked = chkOnTop_->isChecked();
    about_.chkTrayChecked = chkTray_->isChecked();
    about_.closeBy(how);
    if (about_.closeRequested) {
        reject();  // every way of closing ends with the same result
    }
}

void QtAboutDialog::keyPressEvent(QKeyEvent* event) {
    // Esc is the dialog's own, not QDialog's plain rejection.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        exitBy(AboutExit::EscapeKey);
        return;
    }
    QDialog::keyPressEvent(event);
}

void QtAboutDialog::closeEvent(QCloseEvent* event) {
    // The caption's close button and the window manager's close (Alt+F4, its menu).
    exitBy(AboutExit::CloseBox);
    event->accept();
}

void QtAboutDialog::showEvent(QShowEvent* event) {
    centreOnDesktop();
    keepOutOfTaskbar(*this);
    QDialog::showEvent(event);
    control(kAboutTabOrder.front())->setFocus();
}

bool QtAboutDialog::nativeEvent(const QByteArray& eventType, void* message, qintptr* result) {
    // A window manager that tells its frame only after the dialog is mapped (mutter 48 draws
    // frames in a program of its own) leaves the dialog centred by a frame it does not draw.
    if (isFrameExtentsChange(eventType, message) &&
        expectedFrameMargins(*this) != centredWithFrame_) {
        centreOnDesktop();
    }
    return QDialog::nativeEvent(eventType, message, result);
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
    centredWithFrame_ = frame;
    const QSize outer = size().grownBy(frame);
    const WindowPosition at =
        aboutDialogPosition(desktop.width(), desktop.height(), outer.width(), outer.height());
    move(at.left + frame.left(), at.top + frame.top());
}

}  // namespace pelmor
