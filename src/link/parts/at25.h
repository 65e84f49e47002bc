// The AT25 serial EEPROMs and AT25DF serial flash: written and read page by page with the
// chip's own commands through the board's raw SPI, one write command a byte. Each routine runs
// between connecting and disconnecting, on the operation's worker, and returns
// ResultLinkError without a word when the board does not acknowledge; the operation reports.
#pragma once

#include "link/transfer.h"

namespace torvu {

int ProgramAt25(TransferJob& job);
int ReadAt25(TransferJob& job);
int VerifyAt25(TransferJob& job);

}  // namespace torvu
