// The camera events the host receives: motion, video loss, connection of audio and video channels, HTTP and
// transport status, digital input and output alarms, analytics rules and auxiliary PTZ commands.
//
// Each sender builds one small document and sends it at once as a kind-4 host record, from the
// processing-loop thread. Numbers are written as the caller gives them; a flag (motion, loss, connected,
// alarm) is its low byte; a time is whole seconds since 1970, written as a signed 32-bit number, with
// milliseconds 0-999.
#ifndef CORVANE_FRAMEWORK_EVENTS_EVENT_SENDERS_H_
#define CORVANE_FRAMEWORK_EVENTS_EVENT_SENDERS_H_

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Device > [Context(Number) when context != 0] > Video > Input(Number, Motion, Time, Milliseconds,
// and Context="0" when context == 0).
void SendMotionEventWithContext(std::uint32_t device, std::uint32_t input, std::uint32_t context, std::uint8_t motion,
                                std::uint64_t seconds, std::uint16_t milliseconds);
void SendMotionEvent(std::uint32_t device, std::uint32_t input, std::uint8_t motion, std::uint64_t seconds,
                     std::uint16_t milliseconds);

// Device > Video > Input(Number, Loss, Time, Milliseconds).
void SendVideoLossEvent(std::uint32_t device, std::uint32_t input, std::uint8_t loss, std::uint64_t seconds,
                        std::uint16_t milliseconds);

// Device > Codec > Encoder(Number="0") > AudioChannel(Number, Connected, Time, Milliseconds).
void SendAudioConnectedEvent(std::uint32_t device, std::uint32_t channel, std::uint8_t connected, std::uint64_t seconds,
                             std::uint16_t milliseconds);

// Device > [Context(Number) when context != 0] > Codec > Encoder(Number="0") > Channel(Number, Connected,
// Time, Milliseconds).
void SendChannelConnectedEventWithContext(std::uint32_t device, std::uint32_t channel, std::uint32_t context,
                                          std::uint8_t connected, std::uint64_t seconds, std::uint16_t milliseconds);
void SendChannelConnectedEvent(std::uint32_t device, std::uint32_t channel, std::uint8_t connected,
                               std::uint64_t seconds, std::uint16_t milliseconds);

// Device(Number, HttpStatus or TransportStatus = code, Status="0").
void SendHttpStatusEvent(std::uint32_t device, std::uint32_t code);
void SendTransportStatusEvent(std::uint32_t device, std::uint32_t code);

// Device > Trigger > Input or Output (Number, Alarm, Time, Milliseconds).
void SendAlarmTrigger(std::uint32_t device, std::uint32_t number, bool is_input, std::uint8_t alarm,
                      std::uint64_t seconds, std::uint16_t milliseconds);
void SendInputAlarm(std::uint32_t device, std::uint32_t input, std::uint8_t alarm, std::uint64_t seconds,
                    std::uint16_t milliseconds);
void SendOutputAlarm(std::uint32_t device, std::uint32_t output, std::uint8_t alarm, std::uint64_t seconds,
                     std::uint16_t milliseconds);

// A document of its own, outside the Devices envelope:
// Tolm > Analytics(ID=plug-in id) > Device(Number) > Input(Number) > Rule(ID, Alarm, Time, Milliseconds).
void SendAnalyticsRuleEvent(std::uint32_t device, std::uint32_t input, std::uint32_t rule_id, std::uint8_t alarm,
                            std::uint64_t seconds, std::uint16_t milliseconds);

// Device > PTZ > AuxCommands(Input) > one AuxCommand(Name, Value) for each pair, in order.
using AuxCommandList = std::vector<std::pair<std::string, std::string>>;
void SendAuxCommands(std::uint32_t device, std::uint32_t input, const AuxCommandList& commands);

#endif  // CORVANE_FRAMEWORK_EVENTS_EVENT_SENDERS_H_
