/*
 * Plays one relay client from inside a network namespace: the connect starts in the constructor,
 * WaitJoined collects its result, SendMove emits numbered moves and Take tallies those that
 * arrive. The client's callback and Received share the tallies, so both hold mutex_. If the
 * namespace could not be entered there is no client: joining fails, and sending and leaving put
 * nothing on the wire.
 */
#include "scripted_player.h"

#include <chrono>

#include "common/game_message.h"
#include "link_bed.h"
#include "namespace_scope.h"

namespace netbed {

namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

ScriptedPlayer::ScriptedPlayer(const std::string& netns, int index, const std::string& name)
    : index_(index), name_(name), joinStarted_(std::chrono::steady_clock::now()) {
    NamespaceScope inside(netns);
    if (inside.Entered())
        client_ = std::make_unique<RelayClient>(kRelayAddress, name,
                                                [this](std::span<const BYTE> p) { Take(p); });
}

// client_ is declared last and so destroyed first, while the mutex_ and received_ that its
// callback uses still exist.
ScriptedPlayer::~ScriptedPlayer() = default;

HRESULT ScriptedPlayer::WaitJoined(double seconds) {
    if (client_ == nullptr)
        return E_FAIL;
    HRESULT result = client_->WaitConnected(seconds);
    joinSeconds_ = std::chrono::duration<double>(Clock::now() - joinStarted_).count();
    return result;
}

void ScriptedPlayer::SendMove() {
    MoveMessage move =
        MakeMoveMessage({static_cast<float>(index_), static_cast<float>(sent_), kMoveMark});
    ++sent_;
    if (client_ != nullptr)
        client_->Send(BytesOf(move));
}

std::map<int, MoveTally> ScriptedPlayer::Received() {
    std::lock_guard lock(mutex_);
    return received_;
}

double ScriptedPlayer::Leave() {
    Clock::time_point started = Clock::now();
    if (client_ != nullptr)
        client_->Close();
    return std::chrono::duration<double>(Clock::now() - started).count();
}

void ScriptedPlayer::Take(std::span<const BYTE> payload) {
    std::optional<AnyGameMessage> message = ReadGameMessage(payload);
    const MoveMessage* move = message ? std::get_if<MoveMessage>(&*message) : nullptr;
    if (move == nullptr || move->position.z != kMoveMark)
        return;
    std::lock_guard lock(mutex_);
    MoveTally& tally = received_[static_cast<int>(move->position.x)];
    int number = static_cast<int>(move->position.y);
    // last starts at -1, so number 0 is in sequence. Arrivals 0, 2, 1, 2 give delivered 4,
    // outOfSequence 2 and last 2; the gap before 2 is not counted.
    if (number <= tally.last)
        ++tally.outOfSequence;
    else
        tally.last = number;
    ++tally.delivered;
}

}  // namespace netbed
