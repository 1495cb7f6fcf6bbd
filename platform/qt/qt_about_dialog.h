// The about-and-settings dialog on Qt Widgets, driven by TfrmAbout.
#pragma once

#include <QCheckBox>
#include <QDialog>
#include <QPushButton>

namespace pelmor {

class TfrmAbout;

class QtAboutDialog : public QDialog {
    Q_OBJECT

public:
    // `owner` is the window whose input the dialog blocks while it is open.
    QtAboutDialog(TfrmAbout& about, QWidget* owner);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void okClicked();
    void centreOnDesktop();

    TfrmAbout& about_;
    QPushButton* btnOK_;
    QCheckBox* chkOnTop_;
    QCheckBox* chkTray_;
};

// The dialog's font: the Japanese gothic face of the original where installed, else its
// metric twin or another Japanese gothic.
QFont dialogFont();

}  // namespace pelmor
