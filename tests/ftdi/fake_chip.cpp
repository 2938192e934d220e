#include "fake_chip.h"

#include <libusb.h>

#include <algorithm>
#include <cstring>

#include "clock.h"

// Opaque in libusb.h: here, the index of a fake device.
struct libusb_device {
    std::size_t index;
};

namespace fake {

namespace {
Chip the_chip;
std::vector<libusb_device> handles(8);
int dummy_usb_handle = 0;

const Device& device_of(libusb_device* dev) {
    return the_chip.devices.at(dev->index);
}

// libftdi's failure return: the code, with the context's error text set.
int fail(ftdi_context* ftdi, int code, const char* text) {
    ftdi->error_str = text;
    return code;
}
}  // namespace

Chip& chip() {
    return the_chip;
}

void reset() {
    the_chip = Chip{};
    for (std::size_t i = 0; i < handles.size(); ++i) handles[i].index = i;
}

std::uint8_t Chip::pins_at(std::uint64_t t) const {
    const PinState* at = &states.front();
    for (const PinState& state : states) {
        if (state.at_ns <= t) at = &state;
    }
    return sensed(*at);
}

std::uint8_t Chip::sensed(const PinState& state) const {
    if (!bus_frees_at_stop) return state.pins;
    const auto d1 = static_cast<std::uint8_t>(state.pins & 0x02);
    return static_cast<std::uint8_t>((state.pins & ~0x04) | (state.busy ? 0 : d1 << 1));
}

void Chip::put_on_pins(std::uint64_t t, std::uint8_t pins) {
    const PinState& last = states.back();
    bool busy = last.busy;
    // SDA (D1) changing while SCL (D0) stays high: a START when it falls, a STOP when it rises.
    if ((last.pins & 0x01) != 0 && (pins & 0x01) != 0 && ((last.pins ^ pins) & 0x02) != 0) {
        busy = (pins & 0x02) == 0;
    }
    states.push_back({t, pins, busy});
}

bool Chip::transmit_buffer_empty_at(std::uint64_t t) const {
    return reports_empty && to_pins.empty() && states.back().at_ns <= t;
}

std::uint64_t Chip::call() {
    const std::uint64_t at = now_ns;
    advance(at);
    now_ns += round_trip_ns;
    return at;
}

void Chip::advance(std::uint64_t t) {
    while (!to_pins.empty()) {
        const std::uint64_t at = std::max(next_state_ns, to_pins.front().at_ns);
        if (at > t) return;
        if (samples.size() >= kReceiveBytes) {
            if (!stalled) ++stalls;
            stalled = true;
            return;
        }
        stalled = false;
        samples.push_back({at, sensed(states.back())});  // the pins before the byte
        put_on_pins(at, to_pins.front().pins);
        to_pins.pop_front();
        next_state_ns = at + state_ns;
        most_in_receive = std::max(most_in_receive, samples.size());
    }
}

std::size_t Chip::deliverable(std::uint64_t t) const {
    const std::size_t full = samples.size() / kPacketData * kPacketData;
    const std::uint64_t latency_ns = static_cast<std::uint64_t>(latency_ms) * 1'000'000;
    if (full < samples.size() && samples[full].at_ns + latency_ns <= t) return samples.size();
    return full;
}

}  // namespace fake

// ---- The adapter library's clock -----------------------------------------------------------

namespace ftdi_adapter {
std::uint64_t monotonic_ns() {
    return fake::the_chip.now_ns;
}
void sleep_until_ns(std::uint64_t deadline_ns) {
    if (deadline_ns > fake::the_chip.now_ns) fake::the_chip.now_ns = deadline_ns;
}
}  // namespace ftdi_adapter

// ---- libusb --------------------------------------------------------------------------------

using fake::the_chip;

int LIBUSB_CALL libusb_get_device_descriptor(libusb_device* dev,
                                             libusb_device_descriptor* descriptor) {
    std::memset(descriptor, 0, sizeof *descriptor);
    descriptor->idVendor = 0x0403;
    descriptor->idProduct = static_cast<std::uint16_t>(fake::device_of(dev).product);
    return 0;
}

uint8_t LIBUSB_CALL libusb_get_bus_number(libusb_device* dev) {
    return static_cast<uint8_t>(fake::device_of(dev).bus);
}

uint8_t LIBUSB_CALL libusb_get_device_address(libusb_device* dev) {
    return static_cast<uint8_t>(fake::device_of(dev).address);
}

// ---- libftdi -------------------------------------------------------------------------------

int ftdi_init(ftdi_context* ftdi) {
    // libftdi's defaults for what the adapter library reads or sets.
    ftdi->bitbang_enabled = 0;
    ftdi->usb_read_timeout = 5000;
    ftdi->usb_write_timeout = 5000;
    ftdi->readbuffer_remaining = 0;
    ftdi->readbuffer_chunksize = 4096;
    ftdi->writebuffer_chunksize = 4096;
    if (the_chip.init_result != 0) return fake::fail(ftdi, the_chip.init_result, "no USB");
    return 0;
}

void ftdi_deinit(ftdi_context* ftdi) {
    ftdi->usb_dev = nullptr;
}

int ftdi_usb_find_all(ftdi_context* ftdi, ftdi_device_list** devlist, int vendor, int product) {
    if (vendor != 0 || product != 0) return fake::fail(ftdi, -5, "only the default ids");
    if (the_chip.find_all_error != 0) {
        return fake::fail(ftdi, the_chip.find_all_error, "libusb_get_device_list() failed");
    }
    *devlist = nullptr;
    for (std::size_t i = the_chip.devices.size(); i-- > 0;) {
        *devlist = new ftdi_device_list{*devlist, &fake::handles.at(i)};
    }
    return static_cast<int>(the_chip.devices.size());
}

void ftdi_list_free2(ftdi_device_list* devlist) {
    while (devlist != nullptr) {
        ftdi_device_list* next = devlist->next;
        delete devlist;
        devlist = next;
    }
}

int ftdi_usb_get_strings(ftdi_context* ftdi, libusb_device* dev, char* manufacturer, int mnf_len,
                         char* description, int desc_len, char* serial, int serial_len) {
    the_chip.call();
    if (the_chip.unplugged) return fake::fail(ftdi, -7, "libusb_get_string_descriptor failed");
    const fake::Device& device = fake::device_of(dev);
    const auto copy = [](const std::string& text, char* out, int size) {
        if (out == nullptr || size <= 0) return;
        const std::size_t n = std::min(text.size(), static_cast<std::size_t>(size - 1));
        std::memcpy(out, text.data(), n);
        out[n] = '\0';
    };
    copy("FTDI", manufacturer, mnf_len);
    copy(device.description, description, desc_len);
    copy(device.serial, serial, serial_len);
    return 0;
}

int ftdi_usb_open_dev(ftdi_context* ftdi, libusb_device* dev) {
    const int result = fake::device_of(dev).open_result;
    if (result != 0) return fake::fail(ftdi, result, "unable to claim usb device");
    ftdi->usb_dev = reinterpret_cast<libusb_device_handle*>(&fake::dummy_usb_handle);
    the_chip.context = ftdi;
    the_chip.call();
    the_chip.programmed.push_back(9600);  // as libftdi's open does
    return 0;
}

int ftdi_usb_close(ftdi_context* ftdi) {
    ftdi->usb_dev = nullptr;
    return 0;
}

const char* ftdi_get_error_string(ftdi_context* ftdi) {
    return ftdi->error_str != nullptr ? ftdi->error_str : "";
}

int ftdi_set_baudrate(ftdi_context* ftdi, int baudrate) {
    the_chip.call();
    if (the_chip.unplugged) return fake::fail(ftdi, -2, "Setting new baudrate failed");
    the_chip.programmed.push_back(ftdi->bitbang_enabled ? baudrate * 4 : baudrate);
    return 0;
}

int ftdi_set_bitmode(ftdi_context* ftdi, unsigned char bitmask, unsigned char mode) {
    the_chip.call();
    if (the_chip.unplugged) return fake::fail(ftdi, -1, "unable to configure bitbang mode");
    the_chip.bit_modes.push_back(bitmask << 8 | mode);
    ftdi->bitbang_enabled = mode == BITMODE_RESET ? 0 : 1;
    ftdi->bitbang_mode = mode;
    // Out of synchronous mode the bytes still to go are clocked out without samples.
    for (const fake::PinState& byte : the_chip.to_pins) {
        const std::uint64_t t = std::max(the_chip.next_state_ns, byte.at_ns);
        the_chip.put_on_pins(t, byte.pins);
        the_chip.next_state_ns = t + the_chip.state_ns;
    }
    the_chip.to_pins.clear();
    the_chip.synchronous = mode == BITMODE_SYNCBB;
    return 0;
}

int ftdi_tciflush(ftdi_context* ftdi) {
    const std::uint64_t at = the_chip.call();
    if (the_chip.unplugged) return fake::fail(ftdi, -1, "FTDI purge of RX buffer failed");
    ++the_chip.input_flushes;
    the_chip.samples.clear();
    the_chip.held.clear();
    ftdi->readbuffer_remaining = 0;
    the_chip.next_state_ns = std::max(the_chip.next_state_ns, at);  // room again, if it stopped
    return 0;
}

int ftdi_tcoflush(ftdi_context* ftdi) {
    the_chip.call();
    if (the_chip.unplugged) return fake::fail(ftdi, -1, "FTDI purge of TX buffer failed");
    ++the_chip.output_flushes;
    the_chip.to_pins.clear();
    return 0;
}

int ftdi_set_latency_timer(ftdi_context* ftdi, unsigned char latency) {
    if (latency < 1) return fake::fail(ftdi, -1, "latency out of range. Only valid for 1-255");
    the_chip.call();
    if (the_chip.unplugged) return fake::fail(ftdi, -2, "unable to set latency timer");
    the_chip.latencies.push_back(latency);
    the_chip.latency_ms = latency;
    return 0;
}

int ftdi_read_data_set_chunksize(ftdi_context* ftdi, unsigned int chunksize) {
    the_chip.read_chunksizes.push_back(chunksize);
    the_chip.held.clear();
    ftdi->readbuffer_remaining = 0;
    ftdi->readbuffer_chunksize = chunksize;
    return 0;
}

int ftdi_write_data_set_chunksize(ftdi_context* ftdi, unsigned int chunksize) {
    the_chip.write_chunksizes.push_back(chunksize);
    ftdi->writebuffer_chunksize = chunksize;
    return 0;
}

int ftdi_write_data(ftdi_context* ftdi, const unsigned char* buf, int size) {
    const std::uint64_t at = the_chip.call();
    if (the_chip.unplugged) return fake::fail(ftdi, -1, "usb bulk write failed");
    ++the_chip.writes;
    if (the_chip.short_writes_from > 0 && the_chip.writes >= the_chip.short_writes_from) {
        size /= 2;
    }
    if (!the_chip.synchronous) {
        std::uint64_t t = at > the_chip.next_state_ns ? at : the_chip.next_state_ns;
        for (int i = 0; i < size; ++i, t += the_chip.state_ns) {
            the_chip.put_on_pins(t, buf[i]);
        }
        the_chip.next_state_ns = t;
        return size;
    }
    // Each byte is handed over once the transmit buffer has room.
    const std::uint64_t give_up_ns =
        at + static_cast<std::uint64_t>(ftdi->usb_write_timeout) * 1'000'000;
    std::uint64_t t = at;
    for (int i = 0; i < size; ++i) {
        the_chip.advance(t);
        while (the_chip.to_pins.size() >= fake::kTransmitBytes) {
            const std::uint64_t leaves =
                std::max(the_chip.next_state_ns, the_chip.to_pins.front().at_ns);
            if (the_chip.samples.size() >= fake::kReceiveBytes || leaves > give_up_ns) {
                the_chip.advance(give_up_ns);
                ++the_chip.write_timeouts;
                the_chip.now_ns = std::max(the_chip.now_ns, give_up_ns);
                return fake::fail(ftdi, -1, "usb bulk write failed");
            }
            t = std::max(t, leaves);
            the_chip.advance(t);
        }
        the_chip.to_pins.push_back({t, buf[i]});
        the_chip.sync_written.push_back(buf[i]);
        the_chip.most_in_transmit = std::max(the_chip.most_in_transmit, the_chip.to_pins.size());
    }
    the_chip.now_ns = std::max(the_chip.now_ns, t);
    return size;
}

int ftdi_read_data(ftdi_context* ftdi, unsigned char* buf, int size) {
    const std::uint64_t at = the_chip.call();
    if (the_chip.unplugged) return fake::fail(ftdi, LIBUSB_ERROR_NO_DEVICE, "usb bulk read failed");
    ++the_chip.reads;
    const auto wanted = static_cast<std::size_t>(size);
    std::size_t got = 0;
    for (; got < wanted && !the_chip.held.empty(); ++got) {
        buf[got] = the_chip.held.front();
        the_chip.held.pop_front();
    }
    const bool was_full = the_chip.samples.size() >= fake::kReceiveBytes;
    const std::size_t per_transfer = ftdi->readbuffer_chunksize / 64 * fake::kPacketData;
    while (got < wanted) {
        const std::size_t count = std::min(the_chip.deliverable(at), per_transfer);
        if (count == 0) break;
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint8_t sample = the_chip.samples.front().pins;
            the_chip.samples.pop_front();
            if (got < wanted) {
                buf[got++] = sample;
            } else {
                the_chip.held.push_back(sample);
            }
        }
    }
    // Room again in the receive buffer: a stopped chip goes on from now.
    if (was_full && the_chip.samples.size() < fake::kReceiveBytes) {
        the_chip.next_state_ns = std::max(the_chip.next_state_ns, at);
    }
    ftdi->readbuffer_remaining = static_cast<unsigned>(the_chip.held.size());
    return static_cast<int>(got);
}

int ftdi_poll_modem_status(ftdi_context* ftdi, unsigned short* status) {
    const std::uint64_t at = the_chip.call();
    if (the_chip.unplugged) return fake::fail(ftdi, -1, "getting modem status failed");
    ++the_chip.status_polls;
    *status = the_chip.transmit_buffer_empty_at(at) ? 0x6001 : 0x0001;
    return 0;
}

int ftdi_read_pins(ftdi_context* ftdi, unsigned char* pins) {
    const std::uint64_t at = the_chip.call();
    if (the_chip.unplugged) return fake::fail(ftdi, -1, "read pins failed");
    the_chip.pin_reads_ns.push_back(at);
    *pins = the_chip.pins_at(at);
    return 0;
}
