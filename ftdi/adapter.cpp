// The entry points over libftdi1: real FT232R / FT245R class adapters through the open-source
// USB stack, with the statuses and the pin timing the bus layer relies on. Five serve the
// per-call path in asynchronous bit-bang mode (0x01); six more (chip/ftd2xx_sync_types.h)
// serve the fast path in synchronous bit-bang mode (0x04).
//
// Handles. FT_Open makes one per adapter it opens; every other call first checks that its
// handle is one of them, so a handle that was never opened is refused and never followed.
// There is no close entry point: the adapters are released when the process ends, their pins
// left as they were (bit-bang mode, outputs at the last state written, the bus at rest).
// Going back to serial mode would make D2 (RTS#) an output driving SDA, which the wiring
// forbids; unplugging the adapter brings the serial port back.
//
// Write, then sample. ftdi_write_data returns once its USB transfer is done: the bytes are
// then in the chip's transmit buffer, which clocks them onto the pins one per bit-bang period.
// ftdi_read_pins is a control request that the chip answers at once with the pins as they
// are, so a sample taken right after a write can see states not yet clocked out. Before a
// sample that follows a write, the library therefore waits until the states should be out
// at the chip's rate, then asks the chip (its modem status) until it reports its transmit
// buffer empty. That costs one more USB round trip per sample.
//
// The chip's receive side in mode 0x01. In asynchronous bit-bang mode the chip also samples
// the pins into its receive buffer, until that is full. Nothing here needs it drained: the pin
// read bypasses it, and in this mode the chip clocks written bytes out whether or not the
// buffer has room. Going back to serial mode (FT_SetBitMode with mode 0) flushes it with
// ftdi_tciflush, so that the samples are not taken for received data. (The deprecated
// ftdi_usb_purge_rx_buffer clears the chip's transmit buffer instead: it would drop pin states
// not yet clocked out.) The six calls below leave mode 0x01 as it is, but for the size of
// libftdi's write transfers (FT_SetUSBParameters' out_size), which splits a write differently
// and sends the same bytes.
//
// Synchronous bit-bang (mode 0x04). The chip clocks each byte written onto the pins and
// returns one sample for it, the pins just before the byte is applied; the caller reads them
// with FT_Read. The chip holds 128 bytes on their way to the pins and 256 samples on their way
// back, and stops clocking while the latter is full. libftdi reads only when asked, so the
// library keeps a receive buffer of its own (FT_SetUSBParameters' in_size, 4 KiB by default)
// and fills it between the pieces of a write:
// - FT_Write sends at most 64 bytes at a time, and only while the chip owes at most 128
//   samples (bytes written whose samples the library has not yet taken): the chip's transmit
//   buffer then has room for each piece and its receive buffer never fills. Between pieces it
//   moves what has arrived (ftdi_read_data) into the receive buffer. A write of any length
//   therefore neither stalls the chip nor blocks in libftdi.
// - Never more samples are unread (in the receive buffer or owed) than the receive buffer
//   holds. A write that would need more stops: once the write timeout has passed it returns
//   success with fewer bytes written than asked (only a read makes room, so it waits without
//   asking the chip).
// - FT_Read takes what the receive buffer holds, then asks libftdi for the rest until it has
//   come or the read timeout has passed: success either way, *returned short on a timeout.
//   FT_GetQueueStatus moves what has arrived into the receive buffer and returns its count.
// - The chip sends a packet (62 samples) when it is full, or one not full when the latency
//   timer expires: FT_SetLatencyTimer (2 to 255 ms) programs it, ftdi_set_latency_timer.
// - FT_SetTimeouts sets the read and write timeouts; 0, and before the first call, means
//   5000 ms, libftdi's own USB transfer timeout, so that no call waits for ever. libftdi's
//   usb_read_timeout and usb_write_timeout stay at that default: the chip answers a bulk read
//   within its latency timer, and a piece always finds room, so a USB timeout means a stalled
//   adapter (an I/O error), not a short transfer. A read or write may overrun its timeout by
//   one USB transfer.
// - FT_Purge: 2 flushes the chip's transmit side (ftdi_tcoflush), then 1 the receive buffer and
//   the chip's receive side (ftdi_tciflush, which also clears what libftdi holds). The count
//   of samples owed is no longer known after either, and is taken as none.
// - FT_SetUSBParameters sizes the receive buffer (in_size) and sets libftdi's read and write
//   transfer sizes (ftdi_read_data_set_chunksize, ftdi_write_data_set_chunksize). Changing the
//   read size makes libftdi drop what it still holds from a transfer, so that is moved into
//   the receive buffer first.
// - Into or out of mode 0x04 (FT_SetBitMode), the receive buffer is emptied and the chip's
//   receive side flushed: the samples waiting belong to the other mode.
// FT_SetTimeouts and FT_SetUSBParameters change only settings on the host; each first asks
// the chip for its modem status, so that an unplugged adapter fails them like every other
// call. No thread reads in the background: each call does the reading it needs.
//
// Statuses:
// - FT_Open: a null handle pointer, invalid-parameter; no USB access at all or no adapter at
//   that index, device-not-found; an adapter that cannot be opened (no permission, claimed by
//   another program), device-not-opened; the USB device list unreadable, I/O error.
// - The other calls: a handle FT_Open did not make, invalid-handle; a null pointer, a mode
//   not carried out (rates.h), a count past what libftdi takes, a latency timer below 2 ms, a
//   purge mask with bits other than 1 and 2 or a USB transfer size that is not a multiple of
//   64 from 64 to 65536, invalid-parameter; a rate the chip cannot make (rates.h),
//   invalid-baud-rate; libftdi out of memory for a transfer size, insufficient-resources; a
//   USB transfer that fails (the adapter unplugged), I/O error. A read or write cut short by
//   its timeout is a success with the count done.
//
// I2C_ADAPTER_VERBOSE set: a failed FT_Open, or a sample refused because the chip never
// reported the written states out, is explained in one line on standard error. Without it
// nothing is printed, so the program's own output stays as it is.
#include <ftdi.h>
#include <libusb.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "adapter_chip.h"
#include "clock.h"
#include "ftd2xx_list_types.h"
#include "ftd2xx_sync_types.h"
#include "ftd2xx_types.h"
#include "rates.h"

namespace ftdi_adapter {

namespace {

static_assert(int{BITMODE_RESET} == FT_BITMODE_RESET &&
                  int{BITMODE_BITBANG} == FT_BITMODE_ASYNC_BITBANG &&
                  int{BITMODE_SYNCBB} == FT_BITMODE_SYNC_BITBANG,
              "libftdi takes the chip's mode byte as it is");

// The rate ftdi_usb_open_dev programs, in serial mode: the divisor for the chip's power-on
// rate.
constexpr std::uint32_t kRateAfterOpen = CHIP_POWER_ON_BAUD_RATE;

// The chip's modem status: bit 6 of its second byte (TEMT) is set while its transmit buffer
// is empty. ftdi_poll_modem_status returns the second byte in the high half.
constexpr unsigned short kTransmitterEmpty = 1U << 14;

// How long the library keeps asking for an empty transmit buffer past the time the states
// should have taken: room for the pulse-width jitter these chips show in bit-bang mode.
constexpr std::uint64_t kClockOutGuardNs = 1'000'000'000;

// Synchronous bit-bang. The chip holds 128 bytes on their way to the pins and 256 samples on
// their way back, and stops clocking bytes out while the latter is full. Writes go in pieces
// of at most kPieceBytes, and never so that the chip owes more than kMostOwed samples (bytes
// written whose samples the library has not yet taken): its transmit buffer then always has
// room for the next piece and its receive buffer never fills, so it never stops.
constexpr std::size_t kPieceBytes = 64;
constexpr std::size_t kMostOwed = CHIP_TRANSMIT_BYTES;

// The receive buffer's size and libftdi's transfer sizes until FT_SetUSBParameters, and the
// range it takes (multiples of kTransferStep).
constexpr FtWord kDefaultTransferSize = CHIP_HOST_BUFFER_BYTES;
constexpr FtWord kTransferStep = CHIP_HOST_BUFFER_STEP_BYTES;
constexpr FtWord kMaxTransferSize = CHIP_MAX_HOST_BUFFER_BYTES;

// The read and write timeouts until FT_SetTimeouts sets them, and for 0 there: libftdi's own
// USB transfer timeout, so that no call waits for ever.
constexpr FtWord kDefaultTimeoutMs = 5000;

// The shortest latency timer taken.
constexpr std::uint8_t kMinLatencyMs = CHIP_MIN_LATENCY_MS;

constexpr std::uint64_t timeout_ns(FtWord ms) {
    return std::uint64_t{ms == 0 ? kDefaultTimeoutMs : ms} * 1'000'000;
}

struct Adapter {
    Adapter() = default;
    Adapter(const Adapter&) = delete;
    Adapter& operator=(const Adapter&) = delete;
    ~Adapter() {
        if (opened) ftdi_usb_close(&ftdi);
        ftdi_deinit(&ftdi);
    }

    ftdi_context ftdi{};  // zeroed, so that ftdi_deinit is safe after a failed ftdi_init
    bool opened = false;
    int usb_bus = -1;  // where the USB stack shows it, for the device list's flag
    int usb_address = -1;
    std::uint32_t rate = kRateAfterOpen;  // the generator's rate, for the clock-out time
    std::uint64_t settled_by_ns = 0;      // when the states written so far should be out
    bool unconfirmed_writes = false;      // written since the chip last reported them out

    bool synchronous = false;                         // mode 0x04 is on
    std::vector<unsigned char> received;              // the receive buffer, oldest first
    std::size_t receive_size = kDefaultTransferSize;  // the most it holds
    std::size_t owed = 0;  // bytes written in mode 0x04 whose samples are not yet taken
    std::uint64_t read_timeout_ns = timeout_ns(0);
    std::uint64_t write_timeout_ns = timeout_ns(0);
};

// Every adapter FT_Open made; destroyed, and so released, when the process ends.
std::vector<std::unique_ptr<Adapter>> adapters;

Adapter* find(FtHandle handle) {
    for (const auto& adapter : adapters) {
        if (adapter.get() == handle) return adapter.get();
    }
    return nullptr;
}

void explain(const char* format, ...) __attribute__((format(printf, 1, 2)));
void explain(const char* format, ...) {
    if (std::getenv("I2C_ADAPTER_VERBOSE") == nullptr) return;
    std::va_list arguments;
    va_start(arguments, format);
    std::fputs("libftd2xx.so (libftdi1): ", stderr);
    std::vfprintf(stderr, format, arguments);
    std::fputc('\n', stderr);
    va_end(arguments);
}

// Where the USB stack shows the device, for messages and the permission check.
struct UsbPlace {
    int bus;
    int address;
    int vendor;
    int product;
};

UsbPlace place_of(libusb_device* device) {
    libusb_device_descriptor descriptor{};
    libusb_get_device_descriptor(device, &descriptor);
    return {libusb_get_bus_number(device), libusb_get_device_address(device), descriptor.idVendor,
            descriptor.idProduct};
}

// True when the device node exists but this process may not open it for reading and writing.
bool lacks_permission(const UsbPlace& place) {
    char node[32];
    std::snprintf(node, sizeof node, "/dev/bus/usb/%03d/%03d", place.bus, place.address);
    return access(node, R_OK | W_OK) != 0 && errno == EACCES;
}

FtStatus open_adapter(Adapter& adapter, int index) {
    if (ftdi_init(&adapter.ftdi) != 0) {
        explain("the USB stack could not be started: %s",
                adapter.ftdi.error_str != nullptr ? adapter.ftdi.error_str : "no memory");
        return FT_STATUS_DEVICE_NOT_FOUND;
    }
    // Vendor and product 0 list the default ids: vendor 0x0403 with product 0x6001 (FT232R,
    // FT245R, FT232BM/AM), 0x6010 (FT2232), 0x6011 (FT4232H), 0x6014 (FT232H) or 0x6015 (FT-X),
    // in the order the USB stack lists the devices.
    // A chip with several channels (FT2232, FT4232H) counts once, with its channel A.
    ftdi_device_list* found = nullptr;
    const int count = ftdi_usb_find_all(&adapter.ftdi, &found, 0, 0);
    const std::unique_ptr<ftdi_device_list, void (*)(ftdi_device_list*)> list(found,
                                                                              ftdi_list_free2);
    if (count < 0) {
        explain("the USB devices could not be listed: %s", ftdi_get_error_string(&adapter.ftdi));
        return FT_STATUS_IO_ERROR;
    }
    ftdi_device_list* entry = found;
    for (int i = 0; entry != nullptr && i < index; ++i) entry = entry->next;
    if (index < 0 || entry == nullptr) {
        explain(
            "no adapter at index %d: %d found with USB vendor 0x0403 and product 0x6001, "
            "0x6010, 0x6011, 0x6014 or 0x6015",
            index, count);
        return FT_STATUS_DEVICE_NOT_FOUND;
    }
    // Opening detaches the kernel's serial driver from the interface, then resets the chip.
    const int opened = ftdi_usb_open_dev(&adapter.ftdi, entry->dev);
    if (opened < 0) {
        const UsbPlace place = place_of(entry->dev);
        if (opened == -8 || lacks_permission(place)) {
            explain(
                "no permission to use the adapter on USB bus %03d device %03d (%04x:%04x): "
                "install the udev rule ftdi/60-i2c-adapter.rules as the README's hardware "
                "section shows",
                place.bus, place.address, place.vendor, place.product);
        } else {
            explain("the adapter on USB bus %03d device %03d (%04x:%04x) could not be opened: %s",
                    place.bus, place.address, place.vendor, place.product,
                    ftdi_get_error_string(&adapter.ftdi));
        }
        return FT_STATUS_DEVICE_NOT_OPENED;
    }
    adapter.opened = true;
    const UsbPlace place = place_of(entry->dev);
    adapter.usb_bus = place.bus;
    adapter.usb_address = place.address;
    return FT_STATUS_OK;
}

// One adapter as the device list gives it.
struct Listed {
    UsbPlace place;
    std::string serial;
    std::string description;
};

// The adapters FT_Open counts, in its order, with their serial numbers and descriptions
// (ftdi_usb_get_strings; empty where a device does not give them). False when the USB
// devices could not be listed.
bool list_adapters(std::vector<Listed>& out) {
    ftdi_context ftdi{};
    if (ftdi_init(&ftdi) != 0) {
        ftdi_deinit(&ftdi);
        return false;
    }
    ftdi_device_list* found = nullptr;
    const int count = ftdi_usb_find_all(&ftdi, &found, 0, 0);
    const std::unique_ptr<ftdi_device_list, void (*)(ftdi_device_list*)> list(found,
                                                                              ftdi_list_free2);
    if (count < 0) {
        explain("the USB devices could not be listed: %s", ftdi_get_error_string(&ftdi));
        ftdi_deinit(&ftdi);
        return false;
    }
    out.clear();
    for (ftdi_device_list* entry = found; entry != nullptr; entry = entry->next) {
        char description[64] = {};
        char serial[16] = {};
        if (ftdi_usb_get_strings(&ftdi, entry->dev, nullptr, 0, description, sizeof description,
                                 serial, sizeof serial) < 0) {
            description[0] = '\0';
            serial[0] = '\0';
        }
        out.push_back({place_of(entry->dev), serial, description});
    }
    ftdi_deinit(&ftdi);
    return true;
}

// The chip family of the device list, from the USB product.
FtWord chip_type(int product) {
    switch (product) {
        case 0x6010:
            return 4;  // FT2232
        case 0x6011:
            return 7;  // FT4232H
        case 0x6014:
            return 8;  // FT232H
        case 0x6015:
            return 9;  // FT-X
        default:
            break;
    }
    return 5;  // FT232R (and the older FT232BM/AM of the same product)
}

FtStatus wait_until_clocked_out(Adapter& adapter) {
    sleep_until_ns(adapter.settled_by_ns);
    const std::uint64_t give_up_ns = monotonic_ns() + kClockOutGuardNs;
    for (;;) {
        unsigned short status = 0;
        if (ftdi_poll_modem_status(&adapter.ftdi, &status) != 0) return FT_STATUS_IO_ERROR;
        if ((status & kTransmitterEmpty) != 0) break;
        if (monotonic_ns() >= give_up_ns) {
            explain("the adapter never reported the pin states written out: sample refused");
            return FT_STATUS_IO_ERROR;
        }
    }
    adapter.unconfirmed_writes = false;
    return FT_STATUS_OK;
}

// Books `count` samples as taken from libftdi: the chip owes that many fewer.
void took(Adapter& adapter, int count) {
    if (count > 0) adapter.owed -= std::min(adapter.owed, static_cast<std::size_t>(count));
}

// Moves up to `count` bytes that have arrived (ftdi_read_data: what libftdi holds, then what
// the chip has sent) to the back of the receive buffer. Returns the count moved, or libftdi's
// negative status.
int receive_up_to(Adapter& adapter, std::size_t count) {
    if (count == 0) return 0;
    const std::size_t held = adapter.received.size();
    adapter.received.resize(held + count);
    const int moved =
        ftdi_read_data(&adapter.ftdi, adapter.received.data() + held, static_cast<int>(count));
    adapter.received.resize(held + static_cast<std::size_t>(std::max(moved, 0)));
    took(adapter, moved);
    return moved;
}

// Moves what has arrived into the receive buffer, as much as it has room for; the rest waits
// in libftdi or the chip.
int receive(Adapter& adapter) {
    return receive_up_to(
        adapter, adapter.receive_size - std::min(adapter.receive_size, adapter.received.size()));
}

// Moves up to `count` bytes from the front of the receive buffer to `out`; returns how many.
std::size_t take_received(Adapter& adapter, unsigned char* out, std::size_t count) {
    const std::size_t taken = std::min(count, adapter.received.size());
    std::copy_n(adapter.received.begin(), taken, out);
    adapter.received.erase(adapter.received.begin(),
                           adapter.received.begin() + static_cast<std::ptrdiff_t>(taken));
    return taken;
}

// The samples of the writes so far lose their meaning (a purge, another mode): none is kept
// and none is counted as owed any more.
void drop_received(Adapter& adapter) {
    adapter.received.clear();
    adapter.owed = 0;
}

// A write in mode 0x04: the bytes in pieces, taking the samples that have arrived between
// them, so that the chip never stops and never more samples are unread than the receive
// buffer holds. When only a read can make room, the write waits out its timeout and stops.
FtStatus write_in_pieces(Adapter& adapter, const unsigned char* bytes, std::size_t count,
                         std::size_t& sent) {
    const std::uint64_t deadline_ns = monotonic_ns() + adapter.write_timeout_ns;
    sent = 0;
    while (sent < count) {
        const std::size_t unread = adapter.received.size() + adapter.owed;
        const std::size_t room = adapter.receive_size - std::min(adapter.receive_size, unread);
        const std::size_t piece = std::min(
            {count - sent, kPieceBytes, room, kMostOwed - std::min(kMostOwed, adapter.owed)});
        if (piece > 0) {
            const int result =
                ftdi_write_data(&adapter.ftdi, bytes + sent, static_cast<int>(piece));
            if (result < 0) return FT_STATUS_IO_ERROR;
            sent += static_cast<std::size_t>(result);
            adapter.owed += static_cast<std::size_t>(result);
            // A transfer that takes nothing is retried until the write's timeout, then the
            // write returns short, as the vendor's does.
            if (result == 0 && monotonic_ns() >= deadline_ns) break;
        } else if (room == 0) {
            sleep_until_ns(deadline_ns);
            break;
        } else {
            if (receive(adapter) < 0) return FT_STATUS_IO_ERROR;
            if (monotonic_ns() >= deadline_ns) break;
        }
    }
    return FT_STATUS_OK;
}

// For the calls that change only the library's own settings: the adapter still answers
// (one modem-status request), so that an unplugged adapter fails them as it fails the rest.
FtStatus still_there(Adapter& adapter) {
    unsigned short status = 0;
    return ftdi_poll_modem_status(&adapter.ftdi, &status) == 0 ? FT_STATUS_OK : FT_STATUS_IO_ERROR;
}

constexpr bool valid_transfer_size(FtWord size) {
    return size >= kTransferStep && size <= kMaxTransferSize && size % kTransferStep == 0;
}

}  // namespace

}  // namespace ftdi_adapter

using ftdi_adapter::Adapter;
using ftdi_adapter::find;

FT_EXPORT FtStatus FT_CALL FT_Open(int device_index, FtHandle* handle) {
    if (handle == nullptr) return FT_STATUS_INVALID_PARAMETER;
    auto adapter = std::make_unique<Adapter>();
    const FtStatus status = ftdi_adapter::open_adapter(*adapter, device_index);
    if (status != FT_STATUS_OK) return status;
    *handle = adapter.get();
    ftdi_adapter::adapters.push_back(std::move(adapter));
    return FT_STATUS_OK;
}

FT_EXPORT FtStatus FT_CALL FT_SetBaudRate(FtHandle handle, FtWord baud_rate) {
    Adapter* adapter = find(handle);
    if (adapter == nullptr) return FT_STATUS_INVALID_HANDLE;
    const auto setting = ftdi_adapter::baud_setting(baud_rate);
    if (!setting) return FT_STATUS_INVALID_BAUD_RATE;
    // ftdi_set_baudrate multiplies the value by 4 while its context says a bit mode is on. For
    // the divisor of the value itself, whichever call came first, it is called with that flag
    // clear (rates.h).
    ftdi_context& ftdi = adapter->ftdi;
    const unsigned char bitbang_enabled = ftdi.bitbang_enabled;
    ftdi.bitbang_enabled = 0;
    const int result = ftdi_set_baudrate(&ftdi, static_cast<int>(baud_rate));
    ftdi.bitbang_enabled = bitbang_enabled;
    if (result == -1) return FT_STATUS_INVALID_BAUD_RATE;
    if (result != 0) return FT_STATUS_IO_ERROR;
    adapter->rate = setting->rate;
    return FT_STATUS_OK;
}

FT_EXPORT FtStatus FT_CALL FT_SetBitMode(FtHandle handle, std::uint8_t mask, std::uint8_t mode) {
    Adapter* adapter = find(handle);
    if (adapter == nullptr) return FT_STATUS_INVALID_HANDLE;
    const auto chip_mode = ftdi_adapter::chip_mode(mode);
    if (!chip_mode) return FT_STATUS_INVALID_PARAMETER;
    if (ftdi_set_bitmode(&adapter->ftdi, mask, chip_mode->mode) != 0) return FT_STATUS_IO_ERROR;
    // Into or out of mode 0x04, the samples waiting belong to the other mode: the receive
    // buffer and the chip's receive side start empty. Back in serial mode, the pin samples
    // queued in bit-bang mode would read as received data.
    const bool was_synchronous = adapter->synchronous;
    adapter->synchronous = chip_mode->mode == FT_BITMODE_SYNC_BITBANG;
    const bool samples_change_meaning = was_synchronous || adapter->synchronous;
    if (samples_change_meaning) ftdi_adapter::drop_received(*adapter);
    if ((!chip_mode->bitbang || samples_change_meaning) && ftdi_tciflush(&adapter->ftdi) != 0) {
        return FT_STATUS_IO_ERROR;
    }
    return FT_STATUS_OK;
}

FT_EXPORT FtStatus FT_CALL FT_Write(FtHandle handle, void* buffer, FtWord count,
                                    FtWord* bytes_written) {
    Adapter* adapter = find(handle);
    if (adapter == nullptr) return FT_STATUS_INVALID_HANDLE;
    if (buffer == nullptr || bytes_written == nullptr || count > INT_MAX) {
        return FT_STATUS_INVALID_PARAMETER;
    }
    *bytes_written = 0;
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    std::size_t sent = 0;
    FtStatus status = FT_STATUS_OK;
    if (adapter->synchronous) {
        status = ftdi_adapter::write_in_pieces(*adapter, bytes, count, sent);
    } else {
        // All bytes in one call: libftdi splits them into transfers itself, in order, and
        // returns the count only when every one of them went through.
        const int result = ftdi_write_data(&adapter->ftdi, bytes, static_cast<int>(count));
        if (result < 0) return FT_STATUS_IO_ERROR;
        sent = static_cast<std::size_t>(result);
        if (sent != count) status = FT_STATUS_IO_ERROR;
    }
    *bytes_written = static_cast<FtWord>(sent);
    adapter->settled_by_ns = ftdi_adapter::settled_by_ns(
        adapter->settled_by_ns, ftdi_adapter::monotonic_ns(), adapter->rate, sent);
    adapter->unconfirmed_writes = adapter->unconfirmed_writes || sent > 0;
    return status;
}

FT_EXPORT FtStatus FT_CALL FT_GetBitMode(FtHandle handle, std::uint8_t* pins) {
    Adapter* adapter = find(handle);
    if (adapter == nullptr) return FT_STATUS_INVALID_HANDLE;
    if (pins == nullptr) return FT_STATUS_INVALID_PARAMETER;
    if (adapter->unconfirmed_writes) {
        if (const FtStatus status = ftdi_adapter::wait_until_clocked_out(*adapter)) return status;
    }
    unsigned char levels = 0;
    if (ftdi_read_pins(&adapter->ftdi, &levels) != 0) return FT_STATUS_IO_ERROR;
    *pins = levels;
    return FT_STATUS_OK;
}

FT_EXPORT FtStatus FT_CALL FT_Read(FtHandle handle, void* buffer, FtWord count, FtWord* returned) {
    Adapter* adapter = find(handle);
    if (adapter == nullptr) return FT_STATUS_INVALID_HANDLE;
    if (buffer == nullptr || returned == nullptr || count > INT_MAX) {
        return FT_STATUS_INVALID_PARAMETER;
    }
    *returned = 0;
    auto* out = static_cast<unsigned char*>(buffer);
    const std::uint64_t deadline_ns = ftdi_adapter::monotonic_ns() + adapter->read_timeout_ns;
    std::size_t got = ftdi_adapter::take_received(*adapter, out, count);
    // The rest straight from libftdi, asking until it has come or the timeout has passed.
    while (got < count) {
        const int result = ftdi_read_data(&adapter->ftdi, out + got, static_cast<int>(count - got));
        if (result < 0) {
            *returned = static_cast<FtWord>(got);
            return FT_STATUS_IO_ERROR;
        }
        got += static_cast<std::size_t>(result);
        ftdi_adapter::took(*adapter, result);
        if (got < count && ftdi_adapter::monotonic_ns() >= deadline_ns) break;
    }
    *returned = static_cast<FtWord>(got);
    return FT_STATUS_OK;
}

FT_EXPORT FtStatus FT_CALL FT_GetQueueStatus(FtHandle handle, FtWord* queued) {
    Adapter* adapter = find(handle);
    if (adapter == nullptr) return FT_STATUS_INVALID_HANDLE;
    if (queued == nullptr) return FT_STATUS_INVALID_PARAMETER;
    if (ftdi_adapter::receive(*adapter) < 0) return FT_STATUS_IO_ERROR;
    *queued = static_cast<FtWord>(adapter->received.size());
    return FT_STATUS_OK;
}

FT_EXPORT FtStatus FT_CALL FT_SetLatencyTimer(FtHandle handle, std::uint8_t ms) {
    Adapter* adapter = find(handle);
    if (adapter == nullptr) return FT_STATUS_INVALID_HANDLE;
    if (ms < ftdi_adapter::kMinLatencyMs) return FT_STATUS_INVALID_PARAMETER;
    if (ftdi_set_latency_timer(&adapter->ftdi, ms) != 0) return FT_STATUS_IO_ERROR;
    return FT_STATUS_OK;
}

FT_EXPORT FtStatus FT_CALL FT_SetTimeouts(FtHandle handle, FtWord read_ms, FtWord write_ms) {
    Adapter* adapter = find(handle);
    if (adapter == nullptr) return FT_STATUS_INVALID_HANDLE;
    if (const FtStatus status = ftdi_adapter::still_there(*adapter)) return status;
    adapter->read_timeout_ns = ftdi_adapter::timeout_ns(read_ms);
    adapter->write_timeout_ns = ftdi_adapter::timeout_ns(write_ms);
    return FT_STATUS_OK;
}

FT_EXPORT FtStatus FT_CALL FT_Purge(FtHandle handle, FtWord mask) {
    Adapter* adapter = find(handle);
    if (adapter == nullptr) return FT_STATUS_INVALID_HANDLE;
    if ((mask & ~FtWord{FT_PURGE_RX | FT_PURGE_TX}) != 0) return FT_STATUS_INVALID_PARAMETER;
    // The transmit side first, so that no byte still on its way adds a sample after the
    // receive side is cleared. Either way the count of samples owed is no longer known: none
    // is counted.
    if ((mask & FT_PURGE_TX) != 0) {
        adapter->owed = 0;
        if (ftdi_tcoflush(&adapter->ftdi) != 0) return FT_STATUS_IO_ERROR;
    }
    if ((mask & FT_PURGE_RX) != 0) {
        ftdi_adapter::drop_received(*adapter);
        if (ftdi_tciflush(&adapter->ftdi) != 0) return FT_STATUS_IO_ERROR;
    }
    return FT_STATUS_OK;
}

FT_EXPORT FtStatus FT_CALL FT_SetUSBParameters(FtHandle handle, FtWord in_size, FtWord out_size) {
    Adapter* adapter = find(handle);
    if (adapter == nullptr) return FT_STATUS_INVALID_HANDLE;
    if (!ftdi_adapter::valid_transfer_size(in_size) ||
        !ftdi_adapter::valid_transfer_size(out_size)) {
        return FT_STATUS_INVALID_PARAMETER;
    }
    if (const FtStatus status = ftdi_adapter::still_there(*adapter)) return status;
    // libftdi drops what its own read buffer still holds when its read size changes: that
    // is taken into the receive buffer first (without a transfer), past its size if need be.
    ftdi_context& ftdi = adapter->ftdi;
    if (ftdi_adapter::receive_up_to(*adapter, ftdi.readbuffer_remaining) < 0) {
        return FT_STATUS_IO_ERROR;
    }
    if (ftdi_read_data_set_chunksize(&ftdi, in_size) != 0 ||
        ftdi_write_data_set_chunksize(&ftdi, out_size) != 0) {
        return FT_STATUS_INSUFFICIENT_RESOURCES;
    }
    adapter->receive_size = in_size;
    return FT_STATUS_OK;
}

namespace ftdi_adapter {
namespace {
// The list the last FT_CreateDeviceInfoList made.
std::vector<Listed> listed;
}  // namespace
}  // namespace ftdi_adapter

// The device list over libftdi's: the adapters FT_Open counts, with the serial number and
// description each gives. Flags bit 0 marks an adapter this process opened (its node carries
// the handle); whether another program holds one cannot be told without claiming it, which
// would detach the kernel's serial driver: FT_Open says so instead (status 3).
FT_EXPORT FtStatus FT_CALL FT_CreateDeviceInfoList(FtWord* count) {
    if (count == nullptr) return FT_STATUS_INVALID_PARAMETER;
    if (!ftdi_adapter::list_adapters(ftdi_adapter::listed)) return FT_STATUS_IO_ERROR;
    *count = static_cast<FtWord>(ftdi_adapter::listed.size());
    return FT_STATUS_OK;
}

FT_EXPORT FtStatus FT_CALL FT_GetDeviceInfoList(FtDeviceListNode* list, FtWord* count) {
    if (list == nullptr || count == nullptr) return FT_STATUS_INVALID_PARAMETER;
    for (std::size_t i = 0; i < ftdi_adapter::listed.size(); ++i) {
        const ftdi_adapter::Listed& entry = ftdi_adapter::listed[i];
        FtDeviceListNode& node = list[i];
        node = FtDeviceListNode{};
        for (const auto& adapter : ftdi_adapter::adapters) {
            if (adapter->usb_bus == entry.place.bus &&
                adapter->usb_address == entry.place.address) {
                node.flags = FT_LIST_FLAG_OPENED;
                node.handle = adapter.get();
            }
        }
        node.type = ftdi_adapter::chip_type(entry.place.product);
        node.id = static_cast<FtWord>(entry.place.vendor) << 16 |
                  static_cast<FtWord>(entry.place.product);
        node.location =
            static_cast<FtWord>(entry.place.bus) << 8 | static_cast<FtWord>(entry.place.address);
        std::strncpy(node.serial, entry.serial.c_str(), sizeof node.serial - 1);
        std::strncpy(node.description, entry.description.c_str(), sizeof node.description - 1);
    }
    *count = static_cast<FtWord>(ftdi_adapter::listed.size());
    return FT_STATUS_OK;
}

// By serial number (1) or description (2): the first adapter of the list that gives that
// text, opened as FT_Open opens it by its index. Location (4) is not supported.
FT_EXPORT FtStatus FT_CALL FT_OpenEx(void* arg, FtWord how, FtHandle* handle) {
    if (arg == nullptr || handle == nullptr ||
        (how != FT_OPEN_HOW_SERIAL && how != FT_OPEN_HOW_DESCRIPTION)) {
        return FT_STATUS_INVALID_PARAMETER;
    }
    std::vector<ftdi_adapter::Listed> adapters;
    if (!ftdi_adapter::list_adapters(adapters)) return FT_STATUS_IO_ERROR;
    const std::string wanted(static_cast<const char*>(arg));
    for (std::size_t i = 0; i < adapters.size(); ++i) {
        const std::string& field =
            how == FT_OPEN_HOW_SERIAL ? adapters[i].serial : adapters[i].description;
        if (field == wanted) return FT_Open(static_cast<int>(i), handle);
    }
    ftdi_adapter::explain("no adapter with %s \"%s\" among the %zu found",
                          how == FT_OPEN_HOW_SERIAL ? "serial number" : "description",
                          wanted.c_str(), adapters.size());
    return FT_STATUS_DEVICE_NOT_FOUND;
}
