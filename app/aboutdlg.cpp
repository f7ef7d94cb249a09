/*
 * Builds a fixed-size dialog once, in its constructor, from the ProductInfo constants: an icon
 * beside three labels, and below them a button whose click reaches okClicked() and closes the
 * dialog.
 */
#include "aboutdlg.h"

#include "productinfo.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

AboutDlg::AboutDlg(QWidget *parent) : QDialog(parent)
{
    textLabel = new QLabel(QStringLiteral("<b>%1</b> <br>%2")
                               .arg(QLatin1String(ProductInfo::NameAndVersion),
                                    QLatin1String(ProductInfo::RightsNotice)));
    const QString web = QLatin1String(ProductInfo::WebAddress);
    webLabel = new QLabel(QStringLiteral("web:&nbsp;&nbsp;&nbsp;&nbsp;<a href=\"%1\">%1</a>").arg(web));
    // Without this a click on the link would only emit linkActivated(), which nothing here
    // handles.
    webLabel->setOpenExternalLinks(true);
    const QString email = QLatin1String(ProductInfo::SupportEmail);
    emailLabel = new QLabel(QStringLiteral("email:&nbsp;&nbsp;<a href=\"mailto:%1\">%1</a>").arg(email));
    emailLabel->setOpenExternalLinks(true);
    iconLabel = new QLabel;
    iconLabel->setPixmap(QPixmap(QStringLiteral(":/img/velmend-icon.png")));
    okButton = new QPushButton(QStringLiteral("OK"));
    connect(okButton, &QPushButton::clicked, this, &AboutDlg::okClicked);

    // The widgets and inner layouts start without a parent; setLayout() below hands them to the
    // dialog, which then deletes them.
    auto *textBox = new QVBoxLayout;
    textBox->addWidget(textLabel);
    textBox->addWidget(webLabel);
    textBox->addWidget(emailLabel);
    textBox->addSpacing(50);
    auto *iconBox = new QVBoxLayout;
    iconBox->addWidget(iconLabel);
    auto *top = new QHBoxLayout;
    top->addLayout(iconBox);
    top->addLayout(textBox);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(okButton);
    auto *dialogBox = new QVBoxLayout;
    dialogBox->addLayout(top);
    dialogBox->addLayout(bottom);
    setLayout(dialogBox);

    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    // Keeps the dialog at its layout's size hint, so the user cannot resize it.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

void AboutDlg::okClicked()
{
    // Only hides the dialog, as WA_DeleteOnClose is not set here, so it can be shown again.
    close();
}
