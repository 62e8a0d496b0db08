// The MCP SDK's own client drives `quarn-automation mcp`: it must see the catalogue exactly as
// published and get the answers of every tool. Usage: node automation_mcp_client.mjs BINARY CATALOGUE
import assert from "node:assert/strict";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";

const [binary, cataloguePath] = process.argv.slice(2);
const catalogue = JSON.parse(readFileSync(cataloguePath, "utf8"));
const home = mkdtempSync(join(tmpdir(), "quarn-mcp-client-"));
const note = "\n注意：Codex 只在启动时加载定时任务，请重启 Codex 使本次改动生效。";

const transport = new StdioClientTransport({
  command: binary,
  args: ["mcp"],
  env: { PATH: process.env.PATH ?? "/usr/bin:/bin", HOME: home, CODEX_HOME: join(home, ".codex"), TZ: "UTC" },
  stderr: "pipe",
});
let serverErrors = "";
transport.stderr?.on("data", (chunk) => (serverErrors += chunk));
const client = new Client({ name: "quarn-tests", version: "1.0.0" });

function text(result) {
  assert.equal(result.content.length, 1);
  assert.equal(result.content[0].type, "text");
  return result.content[0].text;
}

try {
  await client.connect(transport);
  assert.deepEqual(client.getServerVersion(), { name: "quarn-automation", version: "0.2.0" });
  assert.deepEqual(client.getServerCapabilities(), { tools: { listChanged: true } });

  const listed = await client.listTools();
  assert.deepEqual(listed, catalogue);

  const created = await client.callTool({
    name: "create_automation",
    arguments: { name: "Standup", prompt: "Sum up", rrule: "FREQ=DAILY;BYHOUR=9;BYMINUTE=0", project_id: "/w/shop" },
  });
  assert.equal(created.isError, undefined);
  const match = /^已创建定时任务「Standup」\(id=(quarn-[0-9a-f]{16})\)，首次触发 \d{4}-\d\d-\d\d 09:00（本地时间）。/.exec(
    text(created),
  );
  assert.ok(match, text(created));
  assert.ok(text(created).endsWith(note));
  const id = match[1];

  const list = text(await client.callTool({ name: "list_automations", arguments: {} }));
  assert.match(list, new RegExp(`^共 1 个定时任务：\n- \\[ACTIVE\\] Standup \\(id=${id}\\) rrule=FREQ=DAILY;BYHOUR=9;BYMINUTE=0 下次=.+\n$`));

  const updated = await client.callTool({ name: "update_automation", arguments: { id, name: "Renamed" } });
  assert.equal(text(updated), `已更新定时任务「Renamed」(id=${id})。${note}`);

  // Calls in flight together are paired with their answers by id.
  const answers = await Promise.all(
    [1, 2, 3, 4, 5].map(() => client.callTool({ name: "list_automations", arguments: {} })),
  );
  for (const answer of answers) assert.match(text(answer), /Renamed/);

  const refused = await client.callTool({ name: "create_automation", arguments: { name: "x" } });
  assert.equal(refused.isError, true);
  assert.equal(text(refused), "name, prompt and rrule are required");

  const deleted = await client.callTool({ name: "delete_automation", arguments: { id } });
  assert.equal(text(deleted), `已删除定时任务 id=${id}。${note}`);
  const again = await client.callTool({ name: "delete_automation", arguments: { id } });
  assert.equal(again.isError, undefined);
  assert.equal(text(again), `未找到 id=${id} 的定时任务（可能已删除）。`);
  assert.equal(text(await client.callTool({ name: "list_automations", arguments: {} })), "当前没有定时任务。");

  await assert.rejects(client.callTool({ name: "no_such_tool", arguments: {} }), /tool 'no_such_tool' not found/);
  await client.close();
  assert.equal(serverErrors, "");
  console.log("MCP SDK client: catalogue and all four tools answered as expected");
} finally {
  rmSync(home, { recursive: true, force: true });
}
