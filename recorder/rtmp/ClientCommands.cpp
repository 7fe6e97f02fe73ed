// The command layer of rtmp::Client: connect, createStream and closeStream, the transaction ids
// of their results, and the server's commands and data messages.
#include <boost/variant/get.hpp>
#include <cmath>
#include <limits>
#include <optional>

#include "recorder/log/DebugTrace.h"
#include "recorder/rtmp/Client.h"
#include "recorder/rtmp/RTMPError.h"

namespace rtmp {
namespace {

// Commands go out as AMF packets through Send, and the server's answers come back through
// OnInvoke. A command that expects an answer first takes an id from RegisterResultHandler; the
// `_result` carrying that id leads CallResultHandler to the stored callback. This drives the
// session forward: Connect, OnConnectResult, CreateStream, OnCreateStreamResult, then Play.
// StartPlayback needs the streamId_ stored on that path. Answers lacking a required field end in
// ERTMPError.
constexpr std::int32_t kLastTransactionId = 2147483646;

// The result points into `value`, so it is usable only while that value lives unchanged. Null
// stands for both an AMF null and another type, since the pointer form of boost::get does not
// throw.
const double* NumberOf(const flash::AMFValue& value) {
    return value.IsNull() ? nullptr : boost::get<double>(&value.Get());
}

const std::string* StringOf(const flash::AMFValue& value) {
    return value.IsNull() ? nullptr : boost::get<std::string>(&value.Get());
}

// A number of the server's truncated toward zero, when the result fits into 32 bits.
std::optional<std::int32_t> TruncateToInt32(double number) {
    // NaN would pass both range comparisons below, because each comparison with it is false, and
    // the cast would then be undefined.
    if (!std::isfinite(number)) return std::nullopt;
    const double truncated = std::trunc(number);
    // The range is tested after truncation, so 2147483647.9 becomes 2147483647 and passes, while
    // 2147483648.0 is refused.
    if (truncated < std::numeric_limits<std::int32_t>::min() || truncated > std::numeric_limits<std::int32_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(truncated);
}

}  // namespace

void Client::Connect() {
    // The id has to be known before the packet is built, so the handler is registered ahead of
    // sending. It captures `this`, so the client must outlive the entry.
    const std::int32_t id = RegisterResultHandler([this](const AMFPacket& result) { OnConnectResult(result); });
    flash::AMFValue object = flash::MakeObject({
        {"flashVer", flash::MakeString("WIN 11,1,102,55")},
        {"fpad", flash::MakeBool(false)},
        {"capabilities", flash::MakeNumber(239)},
        {"audioCodecs", flash::MakeNumber(3191)},
        {"videoCodecs", flash::MakeNumber(252)},
        {"videoFunction", flash::MakeNumber(1)},
        {"objectEncoding", flash::MakeNumber(0)},
    });
    std::vector<flash::AMFValue> extra;
    // Has to run before the packet is built, since `extra` is appended behind the command object
    // as further arguments.
    FillConnectParams(object, extra);

    AMFPacket packet(AMFPacket::kInvoke, {flash::MakeString("connect"), flash::MakeNumber(id), object});
    packet.Values.insert(packet.Values.end(), extra.begin(), extra.end());
    Send(packet, 3);
    WriteLog(logger_, ">> connect:\n%s", DumpPacket(packet));
    // Starts the first wait for incoming data; OnReadable renews it from then on.
    StartRead();
}

// The status is the fourth value, after name, transaction id and one more value, hence the size
// check. A refused connection throws the server's own code as the error text.
void Client::OnConnectResult(const AMFPacket& result) {
    if (result.Values.size() < 4) throw ERTMPError("connect answered without a status.");
    const std::string code = flash::SafeString(result.Values[3]["code"]);
    if (code != "NetConnection.Connect.Success") throw ERTMPError(code);
    CreateStream();
}

void Client::CreateStream() {
    const std::int32_t id = RegisterResultHandler([this](const AMFPacket& result) { OnCreateStreamResult(result); });
    // The empty third value holds the place that the command object has in connect.
    const AMFPacket packet(AMFPacket::kInvoke, {flash::MakeString("createStream"), flash::MakeNumber(id), {}});
    Send(packet, 3);
    WriteLog(logger_, ">> createStream:\n%s", DumpPacket(packet));
}

void Client::OnCreateStreamResult(const AMFPacket& result) {
    // A short answer and a fourth value that is not a number both give null here, so one check
    // below covers them.
    const double* number = result.Values.size() < 4 ? nullptr : NumberOf(result.Values[3]);
    const std::optional<std::int32_t> id = number ? TruncateToInt32(*number) : std::nullopt;
    if (!id) throw ERTMPError("createStream answered without a stream id.");
    streamId_ = *id;
    // Zero means that no stream is open, as CloseStream resets the member to it. An answer of 0.5
    // truncates to 0 and is refused here too.
    if (streamId_ == 0) throw ERTMPError("createStream failed.");
    Play();
}

void Client::CloseStream() {
    // RegisterResultHandler starts at 1, so transaction id 0 belongs to no handler and no answer
    // is awaited.
    const AMFPacket packet(AMFPacket::kInvoke, {flash::MakeString("closeStream"), flash::MakeNumber(0)});
    Send(packet, 8);
    streamId_ = 0;
    WriteLog(logger_, ">> closeStream:\n%s", DumpPacket(packet));
}

void Client::SendFlexCommand(const std::string& name, std::vector<flash::AMFValue> arguments,
                             std::uint32_t messageStreamId, std::int32_t chunkStreamId) {
    AMFPacket packet(AMFPacket::kFlexMessage, {flash::MakeString(name), flash::MakeNumber(0), {}});
    packet.Values.insert(packet.Values.end(), arguments.begin(), arguments.end());
    // Set before Send, which queues its own copy; a later change to `packet` would not reach the
    // wire.
    packet.MessageStreamId = messageStreamId;
    Send(packet, chunkStreamId);
    WriteLog(logger_, ">> %s:\n%s", name, DumpPacket(packet));
}

// Call it once OnCreateStreamResult has stored the stream id. The send queue keeps the order, so
// the buffer length and both receive commands reach the server before `play`.
void Client::StartPlayback(std::vector<flash::AMFValue> playArguments) {
    constexpr std::uint32_t kBufferMilliseconds = 60000;
    const auto stream = static_cast<std::uint32_t>(streamId_);
    auto buffer = std::make_shared<Ping>(Ping::kSetBufferLength, stream);
    buffer->Value2 = kBufferMilliseconds;
    SendControl(std::move(buffer));
    SendFlexCommand("receiveVideo", {flash::MakeBool(true)}, stream, 8);
    SendFlexCommand("receiveAudio", {flash::MakeBool(true)}, stream, 8);
    SendFlexCommand("play", std::move(playArguments), stream, 8);
}

// Hands out the lowest free id: with 1 and 3 taken it returns 2. Ids become free again when
// CallResultHandler erases them.
std::int32_t Client::RegisterResultHandler(ResultHandler handler) {
    std::int32_t id = 1;
    while (resultHandlers_.count(id)) {
        // Tested before the increment, so `id` cannot overflow; the search gives up once 1 to
        // 2147483646 are all taken.
        if (id == kLastTransactionId) throw std::runtime_error("no empty ID!");
        ++id;
    }
    DebugTrace("RegisterResultHandler(%d)", id);
    resultHandlers_[id] = std::move(handler);
    return id;
}

void Client::CallResultHandler(const AMFPacket& result, double number) {
    const std::optional<std::int32_t> id = TruncateToInt32(number);
    DebugTrace("CallResultHandler(%d)", id.value_or(0));
    // A number that does not fit into 32 bits is treated like an unknown id: traced and ignored,
    // without an error.
    const auto entry = id ? resultHandlers_.find(*id) : resultHandlers_.end();
    if (entry == resultHandlers_.end()) {
        DebugTrace("no result handler found!");
        return;
    }
    // The id stays taken while the handler runs, so a command it sends gets another one.
    const ResultHandler handler = entry->second;
    handler(result);
    // Erased by id instead of through `entry`, as the handler may have added entries meanwhile. If
    // connect holds id 1, its handler registers createStream as 2 before 1 is released here.
    resultHandlers_.erase(*id);
}

void Client::OnInvoke(ChunkStream& message) {
    AMFPacket packet;
    packet.Decode(message.Payload);
    const std::string dump = DumpPacket(packet);
    DebugTrace("[RTMP] << Invoke\n%s", dump);
    if (packet.Values.empty()) return;
    const std::string* name = StringOf(packet.Values[0]);
    if (!name) throw ERTMPError("A command without a name.");
    // This command stays out of the session log but is still traced and passed to OnCommand.
    if (*name != "onBWCheck") WriteLog(logger_, "<< Invoke:\n%s", dump);

    if (*name == "onStatus") {
        OnStatus(packet);
    } else if (*name == "close") {
        ClosedByServer(L"サーバーが接続を閉じました。");
    } else if (*name == "_result") {
        const double* id = packet.Values.size() < 2 ? nullptr : NumberOf(packet.Values[1]);
        if (!id) throw ERTMPError("_result without a transaction id.");
        CallResultHandler(packet, *id);
    } else {
        OnCommand(*name, packet);
    }
}

void Client::OnStatus(const AMFPacket& packet) {
    const flash::AMFValue* info = packet.Values.size() < 4 ? nullptr : &packet.Values[3];
    // The null test comes before Get, and the type test before the lookup of `code` below.
    if (!info || info->IsNull() || !boost::get<flash::AMFObject>(&info->Get())) {
        throw ERTMPError("onStatus without an information object.");
    }
    const std::string* code = StringOf((*info)["code"]);
    if (!code) throw ERTMPError("onStatus without a code.");
    if (*code == "NetStream.Play.UnpublishNotify") ClosedByServer(L"ライブストリームが終了しました。");
}

void Client::OnNotify(ChunkStream& message) {
    AMFPacket packet(AMFPacket::kNotify);
    packet.Decode(message.Payload);
    const std::string dump = DumpPacket(packet);
    DebugTrace("[RTMP] << Notify\n%s", dump);
    WriteLog(logger_, "<< Notify:\n%s", dump);
    if (packet.Values.size() < 2) return;
    const std::string name = flash::SafeString(packet.Values[0]);
    // OnMetaData gets the undecoded message because it writes the payload bytes into the file as
    // they are.
    if (name == "onMetaData") OnMetaData(message);
    else OnPlayStatus(name, packet.Values[1]);
}

// The command is decoded for the trace and the log; nothing is carried out from it.
void Client::OnFlexMessage(ChunkStream& message) {
    message.Payload.Position = 1;  // the AMF3 marker in front of the command
    AMFPacket packet(AMFPacket::kFlexMessage);
    packet.Decode(message.Payload);
    const std::string dump = DumpPacket(packet);
    DebugTrace("[RTMP] << FlexMessage\n%s", dump);
    WriteLog(logger_, "<< FlexMessage:\n%s", dump);
}

}  // namespace rtmp
