// The program's icon, drawn: a black chip with its legs on a green board.
#pragma once

#include <QIcon>

namespace torvu {

QIcon ProgramIcon();

}  // namespace torvu
