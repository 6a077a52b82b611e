/*
 * Plays one bot's side of a relayed game and tallies what comes back. Walks, shots and lines each
 * use up the next value of sent_ and carry it with the bot's id. Payloads handed over by the
 * connection go through Received, which reads that tag back and lets Count tell new messages from
 * repeats. The tally and seen_ are shared with that callback, so both are touched under mutex_.
 */
#include "bot.h"

#include <chrono>
#include <cstdio>
#include <variant>

namespace {

// Ids and sequence numbers travel as floats, exact up to 2^24.
WireVector3 Tag(std::uint32_t id, std::uint32_t sequence) {
    return {static_cast<float>(id), static_cast<float>(sequence), 0};
}

// The range is checked before the casts, since converting a float that uint32_t cannot hold is
// undefined; NaN fails the check too. Fractions are caught afterwards: x = 2.5 gives id 2, and 2
// != 2.5 returns false.
bool Untag(const WireVector3& v, std::uint32_t* id, std::uint32_t* sequence) {
    if (!(v.x >= 0 && v.x < 1 << 24 && v.y >= 0 && v.y < 1 << 24 && v.z == 0))
        return false;
    *id = static_cast<std::uint32_t>(v.x);
    *sequence = static_cast<std::uint32_t>(v.y);
    return *id == v.x && *sequence == v.y;
}

}  // namespace

Bot::Bot(std::uint32_t id, const std::string& host, const std::string& name)
    : id_(id),
      connection_(host, name, [this](std::span<const BYTE> payload) { Received(payload); }) {}

void Bot::Send(const GameMessage& header) {
    // The header must be the start of a whole message, because header.size bytes are read from its
    // address.
    SendRaw(std::span(reinterpret_cast<const BYTE*>(&header), header.size));
}

void Bot::Join() {
    Send(MakeJoinMessage(Tag(id_, 0)).header);
}

void Bot::Walk() {
    Send(MakeMoveMessage(Tag(id_, sent_++)).header);
}

void Bot::Fire() {
    Send(MakeBulletMessage(Tag(id_, sent_++), {1, 0, 0}).header);
}

void Bot::Say() {
    char line[GAME_TEXT_BYTES];
    std::snprintf(line, sizeof line, "bot %u says %u", id_, sent_++);
    Send(MakeTextMessage(line).header);
}

void Bot::Leave() {
    Send(MakeLeaveMessage().header);
}

void Bot::Received(std::span<const BYTE> payload) {
    std::optional<AnyGameMessage> message = ReadGameMessage(payload);
    std::lock_guard lock(mutex_);
    if (!message) {
        ++tally_.malformed;
        return;
    }
    std::uint32_t from = 0;
    std::uint32_t sequence = 0;
    bool tagged = false;
    if (const auto* move = std::get_if<MoveMessage>(&*message)) {
        tagged = Untag(move->position, &from, &sequence);
    } else if (const auto* bullet = std::get_if<BulletMessage>(&*message)) {
        tagged = Untag(bullet->origin, &from, &sequence);
    } else if (const auto* text = std::get_if<TextMessage>(&*message)) {
        tagged = std::sscanf(text->text, "bot %u says %u", &from, &sequence) == 2;
    } else if (std::holds_alternative<JoinMessage>(*message)) {
        // Joins and leaves return without waking waiters, whose condition looks at tagged alone.
        ++tally_.joins;
        return;
    } else if (std::holds_alternative<LeaveMessage>(*message)) {
        ++tally_.leaves;
        return;
    }
    if (!tagged) {
        ++tally_.untagged;
        return;
    }
    Count(from, sequence);
    changed_.notify_all();
}

// The caller holds mutex_. Sequences may come out of order: 5 arriving first grows the vector to 6
// with 0 to 4 unseen, so a later 3 still counts as new.
void Bot::Count(std::uint32_t from, std::uint32_t sequence) {
    std::vector<bool>& seen = seen_[from];
    if (seen.size() <= sequence)
        seen.resize(sequence + 1);
    if (seen[sequence]) {
        ++tally_.duplicates;
        return;
    }
    seen[sequence] = true;
    ++tally_.tagged;
}

BotTally Bot::Tally() {
    std::lock_guard lock(mutex_);
    return tally_;
}

std::uint64_t Bot::ReceivedFrom(std::uint32_t from) {
    std::lock_guard lock(mutex_);
    auto found = seen_.find(from);
    if (found == seen_.end())
        return 0;
    std::uint64_t count = 0;
    for (bool seen : found->second)
        count += seen ? 1 : 0;
    return count;
}

bool Bot::WaitForTagged(std::uint64_t count, double seconds) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::duration<double>(seconds),
                             [&] { return tally_.tagged >= count; });
}

void Bot::ResetTally() {
    std::lock_guard lock(mutex_);
    tally_ = {};
    seen_.clear();
    // Restarts together with seen_: against old entries, messages numbered from 0 again would
    // count as duplicates.
    sent_ = 0;
}
