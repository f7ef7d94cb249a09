#ifndef ABOUTDLG_H
#define ABOUTDLG_H

#include <QDialog>

class QLabel;
class QPushButton;

// The About box: name and version, rights notice, web and e-mail links, and the
// eraser icon. Created once with the main window and shown again when asked;
// never translated.
class AboutDlg : public QDialog
{
    Q_OBJECT

public:
    explicit AboutDlg(QWidget *parent);

public slots:
    void okClicked();

private:
    QLabel *textLabel = nullptr;
    QLabel *emailLabel = nullptr;
    QLabel *webLabel = nullptr;
    QLabel *iconLabel = nullptr;
    QPushButton *okButton = nullptr;
};

#endif
