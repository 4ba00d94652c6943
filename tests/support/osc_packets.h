#pragma once
// OSC packets as a controller sends them, for the remote's tests: a message serialised by liblo
// itself, and bundles built by hand so that their time tags and sizes can be anything. Header
// only: the programs that use it link liblo; the support library does not need to.

#include "remote/osc_decoding.h"

#include <QByteArray>
#include <QList>

#include <arpa/inet.h>
#include <lo/lo.h>

#include <cstdint>
#include <cstdlib>

namespace selvio::test {

// One OSC message as liblo serialises it; type 'i' int32, 'f' float, 's' string.
// The message as the bytes of one datagram to address; the message is freed.
inline QByteArray serialisedAndFreed(lo_message message, const char* address) {
    std::size_t size = 0;
    void* data = lo_message_serialise(message, address, nullptr, &size);
    QByteArray bytes(static_cast<const char*>(data), static_cast<qsizetype>(size));
    std::free(data);
    lo_message_free(message);
    return bytes;
}

inline QByteArray oscMessage(const char* address, const char* types = "", double value = 0,
                             const char* text = "x") {
    lo_message message = lo_message_new();
    for (const char* t = types; *t != '\0'; ++t) {
        if (*t == 'i') lo_message_add_int32(message, static_cast<int>(value));
        if (*t == 'f') lo_message_add_float(message, static_cast<float>(value));
        if (*t == 's') lo_message_add_string(message, text);
    }
    return serialisedAndFreed(message, address);
}

inline QByteArray bigEndian32(std::uint32_t value) {
    const std::uint32_t network = htonl(value);
    return QByteArray(reinterpret_cast<const char*>(&network), 4);
}

// A bundle of elements with a time tag seconds away from now (0: the "immediately" tag).
inline QByteArray oscBundle(const QList<QByteArray>& elements, int secondsFromNow) {
    const remote::OscTime now = remote::oscTimeNow();
    QByteArray bytes("#bundle", 8);
    if (secondsFromNow == 0) {
        bytes += bigEndian32(0) + bigEndian32(1);
    } else {
        bytes += bigEndian32(static_cast<std::uint32_t>(static_cast<std::int64_t>(now.seconds) +
                                                        secondsFromNow)) +
                 bigEndian32(now.fraction);
    }
    for (const QByteArray& element : elements)
        bytes += bigEndian32(static_cast<std::uint32_t>(element.size())) + element;
    return bytes;
}

}  // namespace selvio::test
