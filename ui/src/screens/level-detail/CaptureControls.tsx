import type { CaptureDevice, RecordingWorkflow } from "./level-detail-props";
import { deviceInUse } from "./take-media";
import type { MissingDevice } from "./take-state";

const MISSING_NOTES: Record<MissingDevice, string> = {
  camera: "The camera chosen before is not connected, so the default camera is used.",
  microphone: "The microphone chosen before is not connected, so the default microphone is used.",
};

interface DeviceSelectProps {
  label: string;
  devices: readonly CaptureDevice[];
  value: string;
  disabled: boolean;
  onChoose(deviceId: string): void;
}

function DeviceSelect({ label, devices, value, disabled, onChoose }: DeviceSelectProps) {
  return (
    <label className="field">
      <span>{label}</span>
      <select value={value} disabled={disabled || devices.length === 0} onChange={(event) => onChoose(event.target.value)}>
        {devices.length === 0 && <option value={value}>Default</option>}
        {devices.map((device) => (
          <option key={device.id} value={device.id}>
            {device.label}
          </option>
        ))}
      </select>
    </label>
  );
}

/** Camera, microphone and countdown choices, shown while the camera is ready. */
export function CaptureControls({ workflow, stream }: { workflow: RecordingWorkflow; stream: MediaStream }) {
  const { phase, devices, preferences } = workflow;
  const starting = phase.kind === "cameraReady" && phase.start !== null;
  const missing = phase.kind === "cameraReady" ? phase.missing : [];
  return (
    <div className="capture-controls">
      <DeviceSelect
        label="Camera"
        devices={devices.cameras}
        value={deviceInUse(stream, "camera")?.id ?? ""}
        disabled={starting}
        onChoose={workflow.chooseCamera}
      />
      <DeviceSelect
        label="Microphone"
        devices={devices.microphones}
        value={deviceInUse(stream, "microphone")?.id ?? ""}
        disabled={starting}
        onChoose={workflow.chooseMicrophone}
      />
      <label className="checkbox-field">
        <input
          type="checkbox"
          checked={preferences.countdown}
          disabled={starting}
          onChange={(event) => workflow.setCountdown(event.target.checked)}
        />
        <span>Count down 3-2-1 before recording</span>
      </label>
      {missing.map((device) => (
        <p key={device} className="device-note">
          {MISSING_NOTES[device]}
        </p>
      ))}
    </div>
  );
}
