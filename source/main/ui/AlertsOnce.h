#pragma once

#include "utils/string/ustring.h"

#include <QMessageBox>
#include <QString>

class QWidget;

// Alerts with a "Do not show again." check box. Ticking it and answering
// with anything but Cancel remembers the key in the per-user value
// "annoying" (one marker "~" + key per remembered alert, concatenated);
// later calls of a remembered key show nothing and answer Ok. Texts come
// already translated; buttons and default as for showMessageBox.
int showAlertOnce(const ustring& key, QMessageBox::Icon icon, QWidget* parent, const QString& title,
                  const QString& text, int buttons, int defaultButton = 0);
int showInformationAlertOnce(const ustring& key, QWidget* parent, const QString& title,
                             const QString& text, int buttons, int defaultButton = 0);
int showWarningAlertOnce(const ustring& key, QWidget* parent, const QString& title,
                         const QString& text, int buttons, int defaultButton = 0);
// Forgets every remembered alert.
void resetAlertsShownOnce();

// Whether the stored value holds the key's whole marker: "~" + key followed
// by the next marker or the end ("~file" is not found in "~file_sent").
bool alertKeyRemembered(const ustring& stored, const ustring& key);
