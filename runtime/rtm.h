// The run-time module's screen routines: the message line, the standard frame and
// heading, the error report and the key prompt of the second-level error trap.
#pragma once

#include <string>

#include "runtime/console.h"

namespace koral::rt {

// Shows the text on that row from column 1, blank-padded (or cut) to 80 characters, in
// the given colours (-1: the current ones); the current colours stay as they were and
// the cursor ends just after the text.
void messageLine(int row, const std::string& text, int fg = -1, int bg = -1);

// Clears rows 1 to 5 and draws the frame and heading there: product name, title,
// company code and, when given, the date text. Rows 6 to 25 are not touched; the
// current colours stay as they were. (The border colour is the screen's outer border,
// which a terminal does not have.)
void screenFrame(int normalFg, int normalBg, int border, const std::string& companyCode,
                 const std::string& title, const std::string& dateText = "");

// Shows the error in a box over the screen, waits for a key and restores the screen.
// Headless, the same facts also go to standard error as one line.
void errorReport(int errorNumber, int fileStatus, const std::string& companyCode, int fileOp,
                 const std::string& fileName);

// Shows the recovery prompt on the status lines and returns the key pressed.
Key keyPrompt();

// What an error number means, in words for the operator.
std::string errorMeaning(int errorNumber);
// A file operation code in words ("get equal"); "operation N" for unknown codes.
std::string fileOperationName(int fileOp);

}  // namespace koral::rt
