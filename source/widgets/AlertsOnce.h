#pragma once

#include "utils/string/ustring.h"

#include <QMessageBox>
#include <QString>

class QWidget;

// Alerts with a "Do not show again." check box. Ticking it and answering
// with anything but Cancel remembers the key in the per-user value
// "annoying" (one marker per remembered alert, concatenated: "~" + key, with
// a '~' in the key written "%7E" and a '%' written "%25", so that a marker
// holds no '~' after its first character);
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

// The marker of the key in the stored value (see above).
ustring alertMarker(const ustring& key);
// Whether the stored value holds the key's whole marker, followed by the
// next marker or the end ("~file" is not found in "~file_sent", "~a" not in
// the marker "~a%7Eb" of the key "a~b").
bool alertKeyRemembered(const ustring& stored, const ustring& key);
