#pragma once
// Every answer of the window's message boxes has a mnemonic: Alt and the underlined letter answer
// as a click does.
class QMessageBox;

// Gives the box's standard buttons their captions with a mnemonic: "&OK", "&Yes", "&No", "&Save",
// "&Discard", "&Cancel" (no box of the window puts two of them with the same letter together).
void GiveAnswersMnemonics(QMessageBox& box);
