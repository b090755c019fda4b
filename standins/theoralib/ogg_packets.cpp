/*
 * Turns a movie file into the packets of a single Ogg stream in two steps. The file is first read
 * whole into memory through the caller's callbacks. Its pages are then walked in file order:
 * opening pages are offered to a predicate until one stream is taken, and from there on pages with
 * another serial number are skipped. Sound and picture loading each run both steps with a
 * predicate of their own, so neither depends on the other.
 */
#include "standins/theoralib/ogg_packets.h"

#include <ogg/ogg.h>

#include <cstring>
#include <map>

std::vector<uint8_t> ReadWholeImage(void* image, TheoraReadFn read, TheoraSizeFn size) {
    std::vector<uint8_t> file;
    if (read == nullptr || size == nullptr) return file;
    const int32_t total = size(image);
    if (total <= 0) return file;
    file.resize(static_cast<size_t>(total));
    int32_t done = 0;
    // A callback may deliver less than was asked, so reading goes on from where it stopped. A zero
    // or negative result ends the loop, and the resize below keeps just the bytes that arrived:
    // 600 of 1000 give a 600-byte file.
    while (done < total) {
        const int32_t got = read(image, file.data() + done, done, total - done);
        if (got <= 0) break;
        done += got;
    }
    file.resize(static_cast<size_t>(done));
    return file;
}

std::vector<OggPacketData> CollectStreamPackets(const std::vector<uint8_t>& file,
                                                const std::function<bool(const OggPacketData&)>& accepts) {
    std::vector<OggPacketData> packets;
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    char* buffer = ogg_sync_buffer(&sync, static_cast<long>(file.size()));
    if (buffer == nullptr) {
        ogg_sync_clear(&sync);
        return packets;
    }
    if (!file.empty()) std::memcpy(buffer, file.data(), file.size());
    ogg_sync_wrote(&sync, static_cast<long>(file.size()));

    std::map<int, bool> refused;
    bool chosen = false;
    int chosenSerial = 0;
    ogg_stream_state stream;
    bool streamOpen = false;
    ogg_page page;
    while (ogg_sync_pageout(&sync, &page) == 1) {
        const int serial = ogg_page_serialno(&page);
        if (!chosen) {
            // Until a stream is chosen, only a beginning-of-stream page can open one, and a serial
            // already turned down is not tried again.
            if (ogg_page_bos(&page) == 0 || refused.count(serial) != 0) continue;
            ogg_stream_init(&stream, serial);
            streamOpen = true;
            ogg_stream_pagein(&stream, &page);
            ogg_packet packet;
            OggPacketData first;
            if (ogg_stream_packetout(&stream, &packet) == 1) {
                // The packet points into memory owned by the stream state, which later pages may
                // overwrite, so its bytes are copied out.
                first.bytes.assign(packet.packet, packet.packet + packet.bytes);
                first.bos = packet.b_o_s != 0;
                first.granule = packet.granulepos;
            }
            if (!first.bytes.empty() && accepts(first)) {
                chosen = true;
                chosenSerial = serial;
                packets.push_back(std::move(first));
            } else {
                // The stream state is cleared here because the next candidate initialises the same
                // variable.
                refused[serial] = true;
                ogg_stream_clear(&stream);
                streamOpen = false;
                continue;
            }
        } else {
            if (serial != chosenSerial) continue;
            ogg_stream_pagein(&stream, &page);
        }
        // This also runs for the page that got the stream chosen, since further packets may follow
        // the first one on it.
        ogg_packet packet;
        int got;
        while ((got = ogg_stream_packetout(&stream, &packet)) != 0) {
            if (got < 0) continue;  // a gap: the packets after it still decode
            OggPacketData p;
            p.bytes.assign(packet.packet, packet.packet + packet.bytes);
            p.granule = packet.granulepos;
            p.eos = packet.e_o_s != 0;
            packets.push_back(std::move(p));
        }
    }
    if (streamOpen) ogg_stream_clear(&stream);
    ogg_sync_clear(&sync);
    return packets;
}
