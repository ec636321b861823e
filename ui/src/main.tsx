import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { ClientWorkspaceApp } from "./app/ClientWorkspaceApp";
import "./styles.css";

const rootElement = document.getElementById("root");
if (!rootElement) {
  throw new Error('The page has no element with id "root" to render into.');
}

createRoot(rootElement).render(
  <StrictMode>
    <ClientWorkspaceApp />
  </StrictMode>,
);
