#pragma once

// Windows-1251 on the screen: the lists hold bytes, the widgets hold Unicode.

#include <QString>
#include <optional>
#include <string>
#include <string_view>

// Every byte has a character (0x98, unassigned, maps to U+FFFD for display).
QString FromCp1251(std::string_view bytes);

// No value when the text holds a character Windows-1251 cannot represent.
std::optional<std::string> ToCp1251(const QString& text);

// Whether Windows-1251 can hold this character.
bool IsCp1251(QChar c);

class QLineEdit;

// Guards a box whose text goes into a record (the box owns the guard). What
// the user types, pastes, drops or enters through an input method keeps every
// character Windows-1251 can hold; the others are left out and named at once
// in a tooltip at the box, with the system's beep. Text the program sets is
// tested only (it may hold any character) and stays as it is.
void GuardCp1251Box(QLineEdit* box);
