// Blob: immutable bytes with a MIME type, made from strings (UTF-8), ArrayBuffers, typed arrays, DataViews
// and other Blobs. Its `buffer` holds the bytes with a Node-style toString(encoding): the runtime's
// XMLHttpRequest sends a Blob body by asking for buffer.toString("base64").

import { fromByteArray } from "base64-js";

const encoder = new TextEncoder();

class BlobBuffer extends Uint8Array {
    toString(encoding?: string): string {
        switch ((encoding ?? "utf8").toLowerCase()) {
            case "base64":
                return fromByteArray(this);
            case "hex":
                return Array.from(this, (b) => b.toString(16).padStart(2, "0")).join("");
            case "latin1":
            case "binary":
                return Array.from(this, (b) => String.fromCharCode(b)).join("");
            case "utf8":
            case "utf-8":
                return new TextDecoder().decode(this);
            default:
                throw new TypeError(`Unknown encoding: ${encoding}`);
        }
    }
}

function bytesOf(part: unknown): Uint8Array {
    if (part instanceof Blob)
        return part.buffer;
    if (part instanceof ArrayBuffer)
        return new Uint8Array(part);
    if (ArrayBuffer.isView(part))
        return new Uint8Array(part.buffer, part.byteOffset, part.byteLength);
    return encoder.encode(String(part));
}

function normalizedType(type: unknown): string {
    const text = type === undefined ? "" : String(type);
    // Outside printable ASCII the type is dropped, as the File API says.
    return /^[\x20-\x7e]*$/.test(text) ? text.toLowerCase() : "";
}

export class Blob {
    readonly buffer: BlobBuffer;
    readonly type: string;

    constructor(parts: Iterable<unknown> = [], options: { type?: string } = {}) {
        if (parts === null || typeof parts !== "object" || typeof (parts as any)[Symbol.iterator] !== "function")
            throw new TypeError("Failed to construct 'Blob': The provided value cannot be converted to a sequence.");
        const chunks = Array.from(parts, bytesOf);
        const size = chunks.reduce((total, chunk) => total + chunk.byteLength, 0);
        const buffer = new BlobBuffer(size);
        let offset = 0;
        for (const chunk of chunks) {
            buffer.set(chunk, offset);
            offset += chunk.byteLength;
        }
        this.buffer = buffer;
        this.type = normalizedType(options?.type);
    }

    get size(): number {
        return this.buffer.byteLength;
    }

    slice(start = 0, end = this.size, type = ""): Blob {
        const clamp = (n: number) => (n < 0 ? Math.max(this.size + n, 0) : Math.min(n, this.size));
        const from = clamp(Math.trunc(start) || 0);
        const to = Math.max(clamp(Math.trunc(end) || 0), from);
        return new Blob([this.buffer.subarray(from, to)], { type });
    }

    text(): Promise<string> {
        return Promise.resolve(new TextDecoder().decode(this.buffer));
    }

    arrayBuffer(): Promise<ArrayBuffer> {
        return Promise.resolve(this.buffer.slice().buffer);
    }

    bytes(): Promise<Uint8Array> {
        return Promise.resolve(new Uint8Array(this.buffer));
    }

    get [Symbol.toStringTag]() {
        return "Blob";
    }
}
