// A station in a test or a benchmark: takes numbers from a production store as autoprogram
// does (reserve, then mark used and log the part), printing each number on a line.
//   production_station URL COUNTER N        N parts, one after the other
//   production_station URL COUNTER hold     reserves one number, prints it, then waits to be killed
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "production/store.h"

int main(int argc, char** argv) {
  using namespace torvu::production;
  if (argc != 4) {
    std::fprintf(stderr, "usage: production_station URL COUNTER N|hold\n");
    return 2;
  }
  try {
    const std::unique_ptr<Store> store = OpenStore(argv[1]);
    const Holder holder{"station-" + std::to_string(getpid()), "/dev/null"};
    if (std::string(argv[3]) == "hold") {
      const Reservation r = store->Reserve(argv[2], Memory::Eeprom, 1, holder);
      std::printf("%lld\n", static_cast<long long>(r.number));
      std::fflush(stdout);
      for (;;) pause();
    }
    const int parts = std::atoi(argv[3]);
    for (int i = 0; i < parts; ++i) {
      const Reservation r = store->Reserve(argv[2], Memory::Eeprom, 1, holder);
      store->MarkUsed(r.id);
      LogRecord record;
      record.station = holder.station;
      record.port = holder.port;
      record.part = "ATmega8/8A";
      record.eepromSerial = r.number;
      record.status = "Autoprogram: DONE (4 Eeprom bytes programmed)";
      record.result = PartResult::Done;
      store->Log(record);
      std::printf("%lld\n", static_cast<long long>(r.number));
    }
  } catch (const StoreError& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
