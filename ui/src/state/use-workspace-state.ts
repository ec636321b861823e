import { useEffect, useMemo, useRef, useState } from "react";
import {
  ensurePatientMediaDirectory,
  getOrCreateDeviceUuid,
  loadAppState,
  loadAssetPaths,
  saveAppState,
} from "../bridge/commands";
import { isShellAvailable, restartedByShell } from "../bridge/shell";
import { DEFAULT_APP_STATE, type DesktopAppState, type DesktopAssetPaths } from "../shared/app-state";
import { createWorkspaceOperations } from "./workspace-operations";
import type { PracticeWorkspaceProps } from "./workspace-props";

export const ASSET_LOAD_WARNING =
  "The desktop app could not resolve its bundled videos and thumbnails on this machine.";

/** What start-up learns once and keeps for the life of the document. */
interface LoadedSession {
  deviceUuid: string | null;
  assetPaths: DesktopAssetPaths | null;
  assetLoadWarning: string | null;
  interfaceRestarted: boolean;
}

export type WorkspaceView = { ready: false } | { ready: true; props: PracticeWorkspaceProps };

/**
 * Owns the one in-memory copy of the application state. The state lives in a ref as well as in
 * React state: operations that resume after awaiting the native side read the ref, so they build
 * on every change made meanwhile rather than on the values of an earlier render.
 */
export function useWorkspaceState(): WorkspaceView {
  const [state, setState] = useState<DesktopAppState>(DEFAULT_APP_STATE);
  const latestState = useRef(state);
  const [session, setSession] = useState<LoadedSession | null>(null);
  const [patientMediaPath, setPatientMediaPath] = useState<string | null>(null);

  const operations = useMemo(
    () =>
      createWorkspaceOperations({
        latest: () => latestState.current,
        persist: (next) => {
          latestState.current = next;
          setState(next);
          return saveAppState(next);
        },
        replace: (next) => {
          latestState.current = next;
          setState(next);
        },
      }),
    [],
  );

  useEffect(() => {
    let mounted = true;
    void Promise.all([loadAppState(), loadAssetPaths(), getOrCreateDeviceUuid()]).then(
      ([loaded, assetPaths, deviceUuid]) => {
        if (!mounted) return;
        // Always start on the client list; the stored active client is overwritten by the next save.
        const initial: DesktopAppState = {
          patients: loaded.patients,
          progress: loaded.progress,
          activePatientId: null,
          settings: loaded.settings,
        };
        latestState.current = initial;
        setState(initial);
        setSession({
          deviceUuid,
          assetPaths,
          assetLoadWarning: assetPaths === null && isShellAvailable() ? ASSET_LOAD_WARNING : null,
          interfaceRestarted: restartedByShell(),
        });
      },
    );
    return () => {
      mounted = false;
    };
  }, []);

  const { activePatientId } = state;
  useEffect(() => {
    // Never show one client's folder while another's is being resolved.
    setPatientMediaPath(null);
    if (activePatientId === null) return;
    let current = true;
    void ensurePatientMediaDirectory(activePatientId).then((path) => {
      if (current) setPatientMediaPath(path);
    });
    return () => {
      current = false;
    };
  }, [activePatientId]);

  if (session === null) return { ready: false };
  return {
    ready: true,
    props: {
      patients: state.patients,
      progress: state.progress,
      activePatientId: state.activePatientId,
      settings: state.settings,
      deviceUuid: session.deviceUuid,
      assetPaths: session.assetPaths,
      assetLoadWarning: session.assetLoadWarning,
      interfaceRestarted: session.interfaceRestarted,
      patientMediaPath,
      ...operations,
    },
  };
}
