#include "fake_chip.h"

#include <libusb.h>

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
    std::uint8_t pins = states.front().pins;
    for (const PinState& state : states) {
        if (state.at_ns <= t) pins = state.pins;
    }
    return pins;
}

bool Chip::transmit_buffer_empty_at(std::uint64_t t) const {
    return reports_empty && states.back().at_ns <= t;
}

std::uint64_t Chip::call() {
    const std::uint64_t at = now_ns;
    now_ns += round_trip_ns;
    return at;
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
    ftdi->bitbang_enabled = 0;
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
    return 0;
}

int ftdi_tciflush(ftdi_context* ftdi) {
    the_chip.call();
    if (the_chip.unplugged) return fake::fail(ftdi, -1, "FTDI purge of RX buffer failed");
    ++the_chip.input_flushes;
    return 0;
}

int ftdi_write_data(ftdi_context* ftdi, const unsigned char* buf, int size) {
    const std::uint64_t at = the_chip.call();
    if (the_chip.unplugged) return fake::fail(ftdi, -1, "usb bulk write failed");
    std::uint64_t t = at > the_chip.next_state_ns ? at : the_chip.next_state_ns;
    for (int i = 0; i < size; ++i, t += the_chip.state_ns) the_chip.states.push_back({t, buf[i]});
    the_chip.next_state_ns = t;
    return size;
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
