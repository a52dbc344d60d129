/*
 * Only supplies the three rows; everything else is left to ContactMenu.
 */
#include "shell/QVHelp.h"

QVHelp::QVHelp()
    : ContactMenu("QVHelp", { hotlineRow(), mingleRow(this), feedbackMailRow() })
{
}
