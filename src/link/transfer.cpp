/*
 * Record each byte a transfer reads or verifies into the job's image and marks, indexed by
 * address; the optional verify result pointers change only on a mismatch.
 */
#include "link/transfer.h"

#include <algorithm>


namespace torvu {

void StoreByte(TransferJob& job, int at, uint8_t value) {
  job.data[static_cast<size_t>(at)] = value;
  job.marks[static_cast<size_t>(at)] = ImageMark::Read;
}

void VerifyByte(TransferJob& job, int at, uint8_t value) {
  const auto i = static_cast<size_t>(at);
  if (job.data[i] == value) {
    job.marks[i] = ImageMark::Verified;
    return;
  }
  job.marks[i] = ImageMark::Invalid;
  if (job.allEqual != nullptr) *job.allEqual = false;
  // A value of -1 means no mismatch yet, so only the lowest failing address is kept.
  if (job.firstMismatch != nullptr && *job.firstMismatch == -1) *job.firstMismatch = at;
}

void MarkBeyond(TransferJob& job, int count) {
  // A count at or beyond the marks' size leaves every mark as it is.
  if (count < static_cast<int>(job.marks.size())) {
    std::fill(job.marks.begin() + count, job.marks.end(), ImageMark::Invalid);
  }
}

}  // namespace torvu
