#pragma once
// ERROR lines stand out in the log view: dark red and bold, whether appended or loaded from the
// log file.
class QTextDocument;

// Marks the document's ERROR lines from now on, as long as it lives (it owns the marking).
void HighlightErrorLines(QTextDocument& document);
