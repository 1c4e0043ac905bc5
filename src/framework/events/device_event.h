// The envelope of the host's event documents.
//
// An event document is <?xml ?><Tolm><Devices ID="<plug-in id>"><Device .../></Devices></Tolm>, sent at once
// as one kind-4 host record. Called from the processing-loop thread.
#ifndef CORVANE_FRAMEWORK_EVENTS_DEVICE_EVENT_H_
#define CORVANE_FRAMEWORK_EVENTS_DEVICE_EVENT_H_

class TiXmlElement;

// Sends a copy of the Device element inside the envelope. The caller keeps its element.
void SendDeviceEvent(const TiXmlElement& device);

#endif  // CORVANE_FRAMEWORK_EVENTS_DEVICE_EVENT_H_
