// The MCP SDK's own server over standard input and output, as the yardstick of the tool's MCP face:
// one tool, list_automations, that answers the text of a file, read once at start.
// Usage: node constant_text_server.mjs TEXT_FILE
import { readFileSync } from "node:fs";

import { McpServer } from "@modelcontextprotocol/sdk/server/mcp.js";
import { StdioServerTransport } from "@modelcontextprotocol/sdk/server/stdio.js";

const text = readFileSync(process.argv[2], "utf8");
const server = new McpServer({ name: "constant-text", version: "1.0.0" });
server.registerTool("list_automations", { description: "constant text" }, async () => ({
  content: [{ type: "text", text }],
}));
await server.connect(new StdioServerTransport());
