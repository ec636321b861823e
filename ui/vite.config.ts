import type { Plugin } from "vite";
import { defineConfig } from "vitest/config";

async function sha256Base64(text: string): Promise<string> {
  const digest = new Uint8Array(await crypto.subtle.digest("SHA-256", new TextEncoder().encode(text)));
  return btoa(String.fromCharCode(...digest));
}

/**
 * The shell's content policy admits the module script by its SHA-256 alone, and a hash admits a
 * script loaded from a URL only through the script's integrity attribute, which this adds.
 */
function moduleScriptIntegrity(): Plugin {
  return {
    name: "module-script-integrity",
    apply: "build",
    transformIndexHtml: {
      order: "post",
      async handler(html, { bundle }) {
        const tag = /<script type="module" crossorigin src="\/([^"]+)"><\/script>/.exec(html);
        const chunk = tag ? bundle?.[tag[1]!] : undefined;
        if (!tag || chunk?.type !== "chunk") throw new Error("index.html loads no module script of this build");
        const integrity = `sha256-${await sha256Base64(chunk.code)}`;
        return html.replace(tag[0], tag[0].replace(" src=", ` integrity="${integrity}" src=`));
      },
    },
  };
}

// The shell embeds exactly three documents (index.html, one script, one style sheet) and
// serves them from its own origin, so the build must not split or inline anything else.
export default defineConfig({
  base: "/",
  plugins: [moduleScriptIntegrity()],
  esbuild: { jsx: "automatic" },
  build: {
    outDir: "dist",
    emptyOutDir: true,
    target: "es2022",
    cssCodeSplit: false,
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    rollupOptions: {
      output: {
        inlineDynamicImports: true,
        entryFileNames: "assets/index-[hash].js",
        assetFileNames: "assets/index-[hash][extname]",
      },
    },
  },
  test: {
    environment: "jsdom",
    include: ["src/**/*.test.{ts,tsx}"],
    setupFiles: ["src/testing/setup.ts"],
    restoreMocks: true,
    unstubGlobals: true,
    unstubEnvs: true,
  },
});
