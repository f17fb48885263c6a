// The machine's clock, keyboard buffer, BIOS data area and ports, log and
// run control. Video services live in video.cpp, files in dos.cpp, LPT1 in
// printer.cpp.
//
// One clock serves everything. In virtual time (headless) it moves only by
// the costs of the services: drawing (VORTELLE_SPEED pixels a second, max
// being 10^9), a mode set, a DOS call, a printer byte, a beep, an empty
// keyboard poll, and waits, which jump to their deadline or the next script
// event. Every service costs something, so a run of L virtual seconds does a
// bounded amount of work whatever its files. In real time the costs of what
// a person watches pace the program (drawing, mode sets, tones, waits and
// empty keyboard polls): when it runs more than 10 ms ahead of the wall clock
// the machine waits on the host. Drawing at max is not paced, and DOS calls
// and printer bytes never are: nobody should wait for an emulated disk.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <new>

#include "pc/cp437.h"
#include "pc/files.h"
#include "pc/machine_impl.h"
#include "pc/plain_text.h"

namespace pc {
namespace {

constexpr int64_t kPollCostUs = 1000;
constexpr uint64_t kMaxVirtualSpeed = 1000000000;  // "max" in the virtual clock
constexpr int64_t kDosCallUs = 20;
constexpr uint32_t kDosBytesPerUs = 512;  // and 1 us for every 512 bytes moved
constexpr size_t kDosSlice = 64 * 1024;
constexpr int64_t kPrinterCallUs = 10;
constexpr int64_t kPaceSlackUs = 10000;    // real time: drawing may run this far ahead
constexpr int64_t kServiceEveryUs = 5000;  // real time: host service interval
constexpr uint32_t kChargesPerCheck = 256;
constexpr size_t kLogLinesKept = 100000;
constexpr size_t kCommandTailMax = 126;  // PSP:81h holds 127 bytes with the CR

uint32_t TicksAt(int64_t us_since_midnight) {
  return static_cast<uint32_t>(us_since_midnight * kTicksPerDay / kUsPerDay);
}

}  // namespace

Machine::Impl::Impl(const Settings& settings, Host& host_ref) : host(host_ref) {
  virtual_time = host.UsesVirtualTime();
  speed = settings.speed;
  // A speed beyond max is max: drawing faster than that only makes each
  // pixel cost less time than it costs the host, and the run slower.
  if (speed > kMaxVirtualSpeed) {
    speed = 0;
  }
  if (virtual_time && speed == 0) {
    speed = kMaxVirtualSpeed;
  }
  if (virtual_time) {
    const double limit = settings.limit_seconds * 1e6;
    limit_us = limit > 0 && limit < 9e18 ? std::llround(limit) : kNever;
    start_hundredths = settings.clock_hundredths.value_or(12u * 360000u);
  } else {
    real_start = host.RealTimeUs();
    start_hundredths = settings.clock_hundredths.value_or(host.LocalHundredthsSinceMidnight());
  }
  start_hundredths %= 8640000u;
}

void Machine::Impl::FlushPixels() {
  if (pending_pixels == 0) {
    return;
  }
  int64_t us = 0;
  if (speed != 0) {
    // pixels * 1e6 / speed without overflow, keeping the remainder.
    const uint64_t whole = pending_pixels / speed;
    const uint64_t part = (pending_pixels % speed) * 1000000u + pixel_frac;
    us = static_cast<int64_t>(whole * 1000000u + part / speed);
    pixel_frac = part % speed;
  }
  pending_pixels = 0;
  AddTime(us);
}

void Machine::Impl::AddTime(int64_t us) {
  if (virtual_time) {
    now_us += us;
    ArmServicePoint();
  } else {
    busy_until += us;
  }
}

// Virtual time: the drawing that brings the clock to the next service
// point, counted from now, so that a poll's cost or a read of the clock in
// between does not make the service point late.
void Machine::Impl::ArmServicePoint() {
  if (speed == 0) {
    pixel_threshold = std::numeric_limits<uint64_t>::max();
    return;
  }
  int64_t gap = service_due_us - now_us;
  if (gap > 1000000) {
    gap = 1000000;  // a second of drawing at most between service points
  }
  pixel_threshold = gap <= 0 ? 1 : static_cast<uint64_t>(gap) * speed / 1000000u + 1;
}

void Machine::Impl::Spend(int64_t us) {
  FlushPixels();
  if (us != 0) {  // no time (a short read's bytes): the service point stays where it is
    AddTime(us);
  }
  if ((virtual_time ? now_us >= service_due_us : busy_until >= pace_check_us) ||
      --charges_left == 0) {
    ServicePoint();
  }
}

void Machine::Impl::SpendUnwatched(int64_t us) {
  if (virtual_time) {
    Spend(us);
  } else if (busy_until >= pace_check_us || --charges_left == 0) {
    ServicePoint();
  }
}

template <typename Move>
uint16_t Machine::Impl::Sliced(size_t size, uint32_t* done, const Move& move) {
  *done = 0;
  while (true) {
    const size_t slice = std::min(size - *done, kDosSlice);
    uint32_t got = 0;
    const uint16_t error = move(*done, slice, &got);
    if (error != dos_error::kNone) {
      return *done > 0 ? dos_error::kNone : error;
    }
    *done += got;
    SpendUnwatched(got / kDosBytesPerUs);
    if (got < slice || *done == size) {
      return dos_error::kNone;
    }
  }
}

int64_t Machine::Impl::Now() {
  if (virtual_time) {
    FlushPixels();
    return now_us;
  }
  return host.RealTimeUs() - real_start;
}

void Machine::Impl::LimitReached() {
  char limit[64];
  std::snprintf(limit, sizeof limit, "time limit of %g s reached",
                static_cast<double>(limit_us) / 1e6);
  Warn(limit);
  throw Halt{3};
}

void Machine::Impl::ServicePoint() {
  FlushPixels();
  if (virtual_time) {
    // Only the service moves the host's next event.
    int64_t next_event = host.NextEventTime();
    if (now_us >= next_event) {
      host.Service(*self, now_us);
      next_event = host.NextEventTime();
    }
    if (halt_requested) {
      throw Halt{halt_code};
    }
    if (now_us >= limit_us) {
      LimitReached();
    }
    // Come back when the next script event or the limit is due.
    service_due_us = std::min(next_event, limit_us);
    ArmServicePoint();
    charges_left = 1u << 20;
    if (printer->JobDue(now_us)) {
      printer->Finish();
    }
    return;
  }

  int64_t real = host.RealTimeUs() - real_start;
  // Running ahead of the wall clock: let the host wait until it catches up.
  while (busy_until > real + kPaceSlackUs) {
    host.WaitForInput(*self, busy_until - real);
    real = host.RealTimeUs() - real_start;
    host.Service(*self, real);
    next_service = real + kServiceEveryUs;
    if (halt_requested) {
      throw Halt{halt_code};
    }
  }
  if (real >= next_service) {
    host.Service(*self, real);
    next_service = real + kServiceEveryUs;
  }
  if (halt_requested) {
    throw Halt{halt_code};
  }
  if (printer->JobDue(real)) {
    printer->Finish();
  }
  busy_until = std::max(busy_until, real);
  pace_check_us = busy_until + kPaceSlackUs;
  pixel_threshold = speed == 0 ? std::numeric_limits<uint64_t>::max() : speed / 100 + 1;
  charges_left = kChargesPerCheck;
}

Machine::Machine(const Settings& settings, std::vector<std::string> args, Host& host)
    : settings_(settings), impl_(std::make_unique<Impl>(settings_, host)) {
  PowerOn(std::move(args));
}

void Machine::Reset(const Settings& settings, std::vector<std::string> args) {
  Impl& old = *impl_;
  if (old.log_file != nullptr) {
    std::fclose(old.log_file);
  }
  // Storage to keep; everything else starts again from the constructor's
  // values, in the same place.
  std::vector<uint8_t> frame = std::move(old.frame);
  const size_t frame_dirty = old.frame_dirty;
  std::unique_ptr<Dos> dos = std::move(old.dos);
  Host& host = old.host;
  settings_ = settings;
  impl_->~Impl();
  new (impl_.get()) Impl(settings_, host);
  Impl& m = *impl_;
  m.frame = std::move(frame);
  m.frame_dirty = frame_dirty;
  m.dos = std::move(dos);
  PowerOn(std::move(args));
}

void Machine::PowerOn(std::vector<std::string> args) {
  Impl& m = *impl_;
  m.self = this;
  for (const std::string& arg : args) {
    m.command_tail += ' ';
    m.command_tail += arg;
  }
  if (m.command_tail.size() > kCommandTailMax) {
    m.command_tail.resize(kCommandTailMax);  // DOS keeps no more
  }
  if (m.dos) {
    m.dos->Reset(settings_.dos_directory, settings_.machine.disk_free_bytes, settings_.append);
  } else {
    m.dos = std::make_unique<Dos>(settings_.dos_directory, settings_.machine.disk_free_bytes,
                                  settings_.append);
  }
  m.printer = std::make_unique<Printer>(settings_.printer, settings_.keep_printed_bytes);
  if (!settings_.log.empty()) {
    const int fd = OpenOutput(settings_.log, O_CREAT | O_TRUNC);
    m.log_file = fd >= 0 ? fdopen(fd, "wb") : nullptr;
    if (m.log_file == nullptr) {
      Warn("VORTELLE_LOG: " + OutputError(settings_.log, errno));
      if (fd >= 0) {
        close(fd);
      }
    }
  }
  const bool mono =
      settings_.machine.profile == Profile::Hercules || settings_.machine.profile == Profile::Mono;
  m.ApplyMode(*video::FindMode(video::SetBy::Bios, mono ? 7 : 3), false);
  m.generation = 1;
}

Machine::~Machine() {
  if (impl_ && impl_->log_file != nullptr) {
    std::fclose(impl_->log_file);
  }
}

// ---- memory and ports ------------------------------------------------------

uint8_t Machine::Peek(uint16_t segment, uint16_t offset) const {
  const uint32_t linear = (static_cast<uint32_t>(segment) << 4) + offset;
  Impl& m = *impl_;
  if (linear >= 0x400 && linear < 0x500) {
    const uint32_t at = linear - 0x400;
    if (at >= 0x6C && at < 0x70) {
      const uint32_t ticks =
          TicksAt((static_cast<int64_t>(m.start_hundredths) * 10000 + m.Now()) % kUsPerDay);
      return static_cast<uint8_t>(ticks >> (8 * (at - 0x6C)));
    }
    return m.bda[at];
  }
  const uint32_t base = static_cast<uint32_t>(m.TextSegment()) << 4;
  if (m.mode.kind == ModeKind::Text && linear >= base && linear < base + m.text.size()) {
    return m.text[linear - base];
  }
  return 0xFF;
}

void Machine::Poke(uint16_t segment, uint16_t offset, uint8_t value) {
  const uint32_t linear = (static_cast<uint32_t>(segment) << 4) + offset;
  Impl& m = *impl_;
  if (linear >= 0x400 && linear < 0x500) {
    const uint32_t at = linear - 0x400;
    if (at < 0x6C || at >= 0x70) {
      m.bda[at] = value;
      ++m.screen_writes;  // the cursor lives here
    }
    return;
  }
  const uint32_t base = static_cast<uint32_t>(m.TextSegment()) << 4;
  if (m.mode.kind == ModeKind::Text && linear >= base && linear < base + m.text.size()) {
    m.text[linear - base] = value;
    Charge(32);  // a cell (character and attribute) costs 64 pixels
  }
}

uint8_t Machine::In(uint16_t port) {
  Impl& m = *impl_;
  const Profile profile = settings_.machine.profile;
  if (port == 0x3BA) {
    if (profile == Profile::Hercules) {
      // Vertical retrace in bit 7, flipping every 64 reads so that a
      // detection loop sees it change in virtual time too.
      ++m.status_reads;
      return static_cast<uint8_t>((m.status_reads / 64) % 2 != 0 ? 0x80 : 0x00);
    }
    return static_cast<uint8_t>(profile == Profile::Mono ? 0x00 : 0xFF);
  }
  if (port == 0x3DA && profile != Profile::Hercules && profile != Profile::Mono) {
    ++m.retrace_reads;
    return static_cast<uint8_t>((m.retrace_reads / 32) % 2 != 0 ? 0x09 : 0x00);
  }
  return 0xFF;
}

// ---- time ------------------------------------------------------------------

int64_t Machine::Now() {
  return impl_->Now();
}

TimeOfDay Machine::Time() {
  const int64_t us = (static_cast<int64_t>(impl_->start_hundredths) * 10000 + Now()) % kUsPerDay;
  const int64_t hundredths = us / 10000;
  TimeOfDay t;
  t.hour = static_cast<uint8_t>(hundredths / 360000);
  t.minute = static_cast<uint8_t>(hundredths / 6000 % 60);
  t.second = static_cast<uint8_t>(hundredths / 100 % 60);
  t.hundredths = static_cast<uint8_t>(hundredths % 100);
  return t;
}

int64_t Machine::IdleUs() const {
  return impl_->idle_us;
}

uint32_t Machine::Ticks() {
  const int64_t us = (static_cast<int64_t>(impl_->start_hundredths) * 10000 + Now()) % kUsPerDay;
  return TicksAt(us);
}

int64_t Machine::TickTime(uint32_t ticks) {
  const int64_t now = Now();
  const int64_t of_day = (static_cast<int64_t>(impl_->start_hundredths) * 10000 + now) % kUsPerDay;
  const uint32_t shown = TicksAt(of_day);
  const int64_t ahead =
      (static_cast<int64_t>(ticks % kTicksPerDay) + kTicksPerDay - shown) % kTicksPerDay;
  if (ahead == 0) {
    return now;
  }
  // The first microsecond of the day that counts tick shown + ahead.
  const int64_t at = ((shown + ahead) * kUsPerDay + kTicksPerDay - 1) / kTicksPerDay;
  return now + (at - of_day);
}

void Machine::Charge(uint64_t pixels) {
  Impl& m = *impl_;
  m.screen_writes += pixels != 0 ? 1 : 0;
  m.pending_pixels += pixels;
  if (m.pending_pixels < m.pixel_threshold && --m.charges_left != 0) {
    return;
  }
  m.ServicePoint();
}

void Machine::IdleUntil(int64_t deadline) {
  Impl& m = *impl_;
  const uint64_t arrived = m.keys_arrived;
  while (true) {
    m.ServicePoint();
    if (m.keys_arrived != arrived) {
      return;
    }
    const int64_t now = m.Now();
    if (now >= deadline) {
      return;
    }
    if (m.virtual_time) {
      int64_t target = std::min({deadline, m.host.NextEventTime(), m.limit_us});
      m.now_us = std::max(target, now + 1);
      m.idle_us += m.now_us - now;
    } else {
      m.host.WaitForInput(*this, std::min<int64_t>(deadline - now, 1000000));
      m.next_service = 0;  // deliver what came in at once
    }
  }
}

void Machine::Sound(int hz, int ticks) {
  ticks = std::max(ticks, 0);
  Log("tone " + std::to_string(hz) + " " + std::to_string(ticks));
  const int64_t duration = static_cast<int64_t>(ticks) * kUsPerDay / kTicksPerDay;
  impl_->host.Tone(*this, hz, duration);
  impl_->Pass(duration);
}

void Machine::Impl::Pass(int64_t us) {
  const int64_t deadline = Now() + us;
  while (Now() < deadline) {
    self->IdleUntil(deadline);
  }
}

// ---- keyboard ----------------------------------------------------------------

bool Machine::KeyAvailable() {
  Impl& m = *impl_;
  m.ServicePoint();
  if (m.key_count > 0) {
    return true;
  }
  m.AddTime(kPollCostUs);
  return false;
}

bool Machine::TakeKey(Key* key) {
  if (!KeyAvailable()) {
    return false;
  }
  Impl& m = *impl_;
  *key = m.keys[m.key_head];
  m.key_head = (m.key_head + 1) % Impl::kKeySlots;
  --m.key_count;
  return true;
}

Key Machine::ReadKey() {
  Impl& m = *impl_;
  while (true) {
    m.ServicePoint();
    if (m.key_count > 0) {
      Key key = m.keys[m.key_head];
      m.key_head = (m.key_head + 1) % Impl::kKeySlots;
      --m.key_count;
      return key;
    }
    IdleUntil(kNever);
  }
}

uint64_t Machine::KeysArrived() const {
  return impl_->keys_arrived;
}

bool Machine::PushKey(Key key) {
  Impl& m = *impl_;
  if (m.key_count == Impl::kKeySlots) {
    return false;
  }
  m.keys[(m.key_head + m.key_count) % Impl::kKeySlots] = key;
  ++m.key_count;
  ++m.keys_arrived;
  return true;
}

// ---- DOS and printer ---------------------------------------------------------

std::string_view Machine::CommandTail() const {
  return impl_->command_tail;
}

// Every DOS call costs its time; reads and writes go in slices (Sliced).
uint16_t Machine::Impl::FileOperation(uint16_t error) {
  ++file_operations;
  const Settings::FileFault& fault = self->settings().file_fault;
  if (!files_dead && file_operations == fault.at && fault.stop) {
    // As if killed here: what is on the disk stays as it is, and the run
    // ends at its next service point, touching no file meanwhile.
    files_dead = true;
    self->RequestHalt(Machine::kKilledStatus);
  }
  return files_dead || file_operations == fault.at ? error : dos_error::kNone;
}

uint16_t Machine::Open(std::string_view name, Access access, uint16_t* handle) {
  impl_->SpendUnwatched(kDosCallUs);
  if (uint16_t error = impl_->FileOperation(dos_error::kAccessDenied)) {
    return error;
  }
  return impl_->dos->Open(name, access, handle);
}
uint16_t Machine::Create(std::string_view name, uint16_t* handle) {
  impl_->SpendUnwatched(kDosCallUs);
  if (uint16_t error = impl_->FileOperation(dos_error::kAccessDenied)) {
    return error;
  }
  return impl_->dos->Create(name, handle);
}
uint16_t Machine::CreateNew(std::string_view name, uint16_t* handle) {
  impl_->SpendUnwatched(kDosCallUs);
  if (uint16_t error = impl_->FileOperation(dos_error::kAccessDenied)) {
    return error;
  }
  return impl_->dos->CreateNew(name, handle);
}
uint16_t Machine::Read(uint16_t handle, std::span<uint8_t> buffer, uint32_t* done) {
  if (uint16_t error = impl_->FileOperation(dos_error::kReadFault)) {
    *done = 0;
    return error;
  }
  impl_->SpendUnwatched(kDosCallUs);
  // A byte read ahead moves no more than the call costs.
  if (buffer.size() == 1 && impl_->dos->TakeReadAhead(handle, buffer.data())) {
    *done = 1;
    return dos_error::kNone;
  }
  return impl_->ReadInSlices(handle, buffer, done);
}

// Apart from Read, so that the byte path stays a few instructions.
[[gnu::noinline]] uint16_t Machine::Impl::ReadInSlices(uint16_t handle, std::span<uint8_t> buffer,
                                                       uint32_t* done) {
  return Sliced(buffer.size(), done, [&](size_t at, size_t size, uint32_t* got) {
    return dos->Read(handle, buffer.subspan(at, size), got);
  });
}
uint16_t Machine::Write(uint16_t handle, std::span<const uint8_t> data, uint32_t* done) {
  if (uint16_t error = impl_->FileOperation(dos_error::kWriteFault)) {
    *done = 0;
    return error;
  }
  impl_->SpendUnwatched(kDosCallUs);
  return impl_->Sliced(data.size(), done, [&](size_t at, size_t size, uint32_t* got) {
    return impl_->dos->Write(handle, data.subspan(at, size), got);
  });
}
uint16_t Machine::Close(uint16_t handle) {
  // Closing is the clean-up of every way out, the end of the run included
  // (a destructor closes while a Halt unwinds): its time is counted, but it
  // is no service point, so it never ends the run itself.
  if (impl_->virtual_time) {
    impl_->FlushPixels();
    impl_->AddTime(kDosCallUs);
  }
  if (uint16_t error = impl_->FileOperation(dos_error::kAccessDenied)) {
    return error;
  }
  return impl_->dos->Close(handle);
}
uint16_t Machine::Seek(uint16_t handle, int32_t offset, uint8_t origin, uint32_t* position) {
  impl_->SpendUnwatched(kDosCallUs);
  if (uint16_t error = impl_->FileOperation(dos_error::kSeekError)) {
    if (position != nullptr) {
      *position = 0;
    }
    return error;
  }
  return impl_->dos->Seek(handle, offset, origin, position);
}
uint16_t Machine::Rename(std::string_view from, std::string_view to) {
  impl_->SpendUnwatched(kDosCallUs);
  if (uint16_t error = impl_->FileOperation(dos_error::kAccessDenied)) {
    return error;
  }
  return impl_->dos->Rename(from, to);
}
uint16_t Machine::Replace(std::string_view from, std::string_view to) {
  impl_->SpendUnwatched(kDosCallUs);
  if (uint16_t error = impl_->FileOperation(dos_error::kAccessDenied)) {
    return error;
  }
  return impl_->dos->Replace(from, to);
}
uint16_t Machine::CreateUnnamed(std::string_view beside, uint16_t* handle) {
  impl_->SpendUnwatched(kDosCallUs);
  if (uint16_t error = impl_->FileOperation(dos_error::kAccessDenied)) {
    return error;
  }
  return impl_->dos->CreateUnnamed(beside, handle);
}
uint16_t Machine::KeepAs(uint16_t handle, std::string_view to) {
  impl_->SpendUnwatched(kDosCallUs);
  if (uint16_t error = impl_->FileOperation(dos_error::kAccessDenied)) {
    impl_->dos->Close(handle);
    return error;
  }
  return impl_->dos->KeepAs(handle, to);
}
uint16_t Machine::Delete(std::string_view name) {
  impl_->SpendUnwatched(kDosCallUs);
  if (uint16_t error = impl_->FileOperation(dos_error::kAccessDenied)) {
    return error;
  }
  return impl_->dos->Delete(name);
}
uint64_t Machine::FileOperations() const {
  return impl_->file_operations;
}

void Machine::PrintDollar(std::string_view text) {
  impl_->SpendUnwatched(kDosCallUs);
  for (char c : text) {
    if (c == '$') {
      return;
    }
    Teletype(static_cast<uint8_t>(c));
  }
}

void Machine::Exit(uint8_t code) {
  throw Halt{code};
}

uint8_t Machine::PrinterWrite(uint8_t byte) {
  impl_->SpendUnwatched(kPrinterCallUs);
  if (settings_.printer.kind == PrinterConfig::Kind::None) {
    Hint("no printer is set up: VORTELLE_PRINTER=file:PATH prints into the file PATH");
  }
  return impl_->printer->Write(byte, Now());
}
uint8_t Machine::PrinterStatus() {
  impl_->SpendUnwatched(kPrinterCallUs);
  return impl_->printer->Status();
}

namespace {
constexpr size_t kMostHints = 16;  // a list of many bad names stays readable
}  // namespace

void Machine::Hint(std::string_view text) {
  std::vector<std::string>& hints = impl_->hints;
  if (TakesHints() && std::find(hints.begin(), hints.end(), text) == hints.end()) {
    hints.emplace_back(text);
  }
}
bool Machine::TakesHints() const {
  return impl_->hints.size() < kMostHints;
}

const std::vector<std::string>& Machine::Hints() const {
  return impl_->hints;
}
std::span<const uint8_t> Machine::PrintedBytes() const {
  return impl_->printer->Accepted();
}

// ---- run control -------------------------------------------------------------

void Machine::RequestHalt(int code) {
  Impl& m = *impl_;
  if (!m.halt_requested) {
    m.halt_requested = true;
    m.halt_code = code;
  }
  // The next cost of any kind comes to a service point, which ends the run.
  m.service_due_us = 0;
  m.pace_check_us = 0;
  m.pixel_threshold = 0;
}

void Machine::Log(std::string_view event) {
  Impl& m = *impl_;
  const int64_t now = m.Now();
  char time[32];
  std::snprintf(time, sizeof time, "%lld.%03lld", static_cast<long long>(now / 1000000),
                static_cast<long long>(now % 1000000 / 1000));
  std::string line = std::string(time) + " " + std::string(event);
  if (m.log_file != nullptr) {
    std::fprintf(m.log_file, "%s\n", line.c_str());
    std::fflush(m.log_file);
  }
  if (settings_.keep_log_lines && m.log_lines.size() < kLogLinesKept) {
    m.log_lines.push_back(std::move(line));
  }
}

bool Machine::Impl::Logging() const {
  return log_file != nullptr ||
         (self->settings().keep_log_lines && log_lines.size() < kLogLinesKept);
}

const std::vector<std::string>& Machine::LogLines() const {
  return impl_->log_lines;
}

std::string Machine::FinalText() const {
  const Impl& m = *impl_;
  if (m.mode.kind != ModeKind::Text) {
    return "";
  }
  const int columns = m.Columns();
  const int last = std::min<int>(m.bda[0x51], m.Rows() - 1);
  std::string out;
  for (int row = 0; row <= last; ++row) {
    std::string bytes;
    for (int column = 0; column < columns; ++column) {
      bytes += static_cast<char>(m.text[static_cast<size_t>(row * columns + column) * 2]);
    }
    while (!bytes.empty() && (bytes.back() == ' ' || bytes.back() == '\0')) {
      bytes.pop_back();
    }
    out += Cp437ToUtf8(bytes);
    out += '\n';
  }
  return out;
}

void Machine::Finish(int code) {
  Impl& m = *impl_;
  if (m.finished) {
    return;
  }
  m.finished = true;
  Log("exit " + std::to_string(code));
  m.printer->Finish();
  if (m.log_file != nullptr) {
    std::fclose(m.log_file);
    m.log_file = nullptr;
  }
}

}  // namespace pc
