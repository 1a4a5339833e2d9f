#pragma once

// What the window's boxes do for the clerk beyond taking text: a prompt is
// overtyped, not typed into, and a file name can be chosen rather than typed.

#include <QString>

class QLineEdit;

// While `box` shows exactly `prompt`, a left click, a double click or a drag
// selects the whole prompt, so that typing replaces it. The box's text is
// never changed; once it is not the prompt, the mouse works as usual.
void SelectPromptOnClick(QLineEdit* box, const QString& prompt);

// A trailing "Выбрать файл…" button inside the box's right edge: a file
// dialog opens in the folder of the box's path (a relative one taken from
// the working directory, which is also where a missing folder falls back to),
// and the chosen path goes into the box. The whole path is the box's tooltip
// while it is too long to show.
void MakeFileNameBox(QLineEdit* box);
