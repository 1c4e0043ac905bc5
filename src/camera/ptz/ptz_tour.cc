// The preset tour and the alarm presets: the alarm entries, and the machine that runs as the tick's last step.
//
// The tour sends the camera to the presets of the host's tour list in turn, tourDwell seconds at each. An
// alarm entry sends it to the alarm's preset while the alarm lasts. User movement and alarms interrupt the
// tour, which resumes at its next entry once they have been quiet for more than tourIdle seconds.
#include "camera/ptz/ptz_state.h"

// Ended alarms go; the newest remaining alarm (the later key among equal starts) names the alarm preset.
void PtzState::UpdateAlarmEntries(std::time_t now) {
  // end <= now x 2^32, without forming now x 2^32: the upper 32 bits of end are its whole seconds.
  const auto ended = [now](const AlarmPreset& entry) {
    const std::int64_t seconds = entry.end >> 32;
    const bool whole = (entry.end & (AlarmPreset::kSecond - 1)) == 0;
    return entry.end != 0 && (seconds < now || (seconds == now && whole));
  };
  std::erase_if(alarmPresets, [&](const auto& entry) { return ended(entry.second); });
  if (alarmPresets.empty()) {
    alarmPresetActive = false;
    return;
  }
  const AlarmPreset* newest = &alarmPresets.begin()->second;
  for (const auto& [action, entry] : alarmPresets)
    if (entry.start >= newest->start) newest = &entry;
  alarmPreset = newest->preset;
}

void PtzState::RunTourStateMachine(CHTTPConfigConnection* connection, std::int32_t alarmIndex, std::time_t now) {
  switch (tourState) {
    case TourState::Idle: return OnIdle(connection, alarmIndex, now);
    case TourState::Touring: return OnTouring(connection, alarmIndex, now);
    case TourState::Alarm: return OnAlarm();
    case TourState::TourPaused: return OnTourPaused(connection, now);
    case TourState::TourAlarm: return OnTourAlarm(connection, now);
    case TourState::AlarmPaused: return OnAlarmPaused(connection, alarmIndex, now);
    case TourState::TourAlarmPaused: return OnTourAlarmPaused(connection, alarmIndex, now);
  }
}

void PtzState::OnIdle(CHTTPConfigConnection* connection, std::int32_t alarmIndex, std::time_t now) {
  if (!alarmPresets.empty()) {
    RecallPreset(connection, alarmIndex);
    alarmPresetActive = true;
    tourState = TourState::Alarm;
  } else if (tourEnabled && !tour.empty()) {
    tourIndex = 0;
    RecallPreset(connection, tour.front());
    lastTourStepTime = now;
    currentPreset = tour.front() + 1;
    tourState = TourState::Touring;
  }
}

void PtzState::OnTouring(CHTTPConfigConnection* connection, std::int32_t alarmIndex, std::time_t now) {
  if (!tourEnabled) {
    tourState = TourState::Idle;
  } else if (moving) {
    lastTourStepTime = now;
    tourState = TourState::TourPaused;
  } else if (!alarmPresets.empty()) {
    RecallPreset(connection, alarmIndex);
    alarmPresetActive = true;
    lastTourStepTime = now;
    tourState = TourState::TourAlarm;
  } else if (now - lastTourStepTime >= tourDwell) {
    AdvanceTour(connection, now);
  }
}

void PtzState::OnAlarm() {
  if (moving)
    tourState = TourState::AlarmPaused;
  else if (!alarmPresetActive)
    tourState = TourState::Idle;
}

void PtzState::OnTourPaused(CHTTPConfigConnection* connection, std::time_t now) {
  if (moving) {
    lastMoveTime = now;
  } else if (IdleTimeOver(lastMoveTime, now)) {
    AdvanceTour(connection, now);
    tourState = TourState::Touring;
  }
}

void PtzState::OnTourAlarm(CHTTPConfigConnection* connection, std::time_t now) {
  if (moving) {
    tourState = TourState::TourAlarmPaused;
  } else if (alarmPresetActive) {
    lastTourStepTime = now;
  } else if (IdleTimeOver(lastTourStepTime, now)) {
    AdvanceTour(connection, now);
    tourState = TourState::Touring;
  }
}

void PtzState::OnAlarmPaused(CHTTPConfigConnection* connection, std::int32_t alarmIndex, std::time_t now) {
  if (moving) {
    lastMoveTime = now;
    return;
  }
  if (!IdleTimeOver(lastMoveTime, now)) return;
  if (!alarmPresetActive) {
    tourState = TourState::Idle;
    return;
  }
  RecallPreset(connection, alarmIndex);
  tourState = TourState::Alarm;
}

void PtzState::OnTourAlarmPaused(CHTTPConfigConnection* connection, std::int32_t alarmIndex, std::time_t now) {
  if (moving) {
    lastMoveTime = now;
    return;
  }
  if (!IdleTimeOver(lastMoveTime, now)) return;
  if (alarmPresetActive) {
    RecallPreset(connection, alarmIndex);
    lastTourStepTime = now;
    tourState = TourState::TourAlarm;
    return;
  }
  AdvanceTour(connection, now);
  tourState = TourState::Touring;
}

// The entry the camera was last sent to is skipped without a request, and without restarting the dwell, so
// the next tick moves on to the entry after it.
bool PtzState::AdvanceTour(CHTTPConfigConnection* connection, std::time_t now) {
  if (tour.empty()) return false;
  tourIndex = static_cast<std::int32_t>((static_cast<std::size_t>(tourIndex) + 1) % tour.size());
  const std::int32_t entry = tour[static_cast<std::size_t>(tourIndex)];
  if (entry + 1 == currentPreset) return false;
  RecallPreset(connection, entry);
  lastTourStepTime = now;
  currentPreset = entry + 1;
  return true;
}
