// The about-and-settings dialog on Qt Widgets, driven by TfrmAbout.
#pragma once

#include <QCheckBox>
#include <QDialog>
#include <QMargins>
#include <QPushButton>

#include "dialog/About.h"
#include "dialog/about_form.h"

namespace pelmor {

class QtAboutDialog : public QDialog {
    Q_OBJECT

public:
    // `owner` is the window whose input the dialog blocks while it is open.
    QtAboutDialog(TfrmAbout& about, QWidget* owner);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool nativeEvent(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    // The user closes the dialog `how`: the boxes go to TfrmAbout, which decides what is kept.
    void exitBy(AboutExit how);
    void centreOnDesktop();
    QWidget* control(AboutControl which) const;

    TfrmAbout& about_;
    QPushButton* btnOK_;
    QCheckBox* chkOnTop_;
    QCheckBox* chkTray_;
    QMargins centredWithFrame_;  // the frame the dialog was last centred with
};

// The dialog's font: the Japanese gothic face of the original where installed, else its
// metric twin or another Japanese gothic.
QFont dialogFont();

}  // namespace pelmor
