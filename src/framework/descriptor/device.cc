#include "framework/descriptor/device.h"

void ipDevice::HandleWebServices(const TiXmlElement&) {}

void ipDevice::WriteAnalytics(TiXmlElement&) {}

bool ipDevice::ApplyAnalytics(const TiXmlElement&, bool, ipManager&) { return false; }

void ipDevice::HandleDeviceData(const void*, std::uint32_t, std::uint8_t) {}

std::string ipDevice::GetAddress(std::uint8_t) const { return {}; }

std::uint8_t ipDevice::GetAddressIndex() const { return 0; }
