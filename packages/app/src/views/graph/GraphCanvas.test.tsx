// @vitest-environment jsdom
import { afterEach, expect, test } from "vitest";
import { cleanup, render } from "@testing-library/react";
import { GraphCanvas } from "./GraphCanvas";
import type { GraphScene } from "./graphScene";

afterEach(cleanup);

test("the scene keeps its canvas through re-renders, so what the last frame drew stays hit-testable", () => {
  // The scene's drawing forgets its last frame whenever it is handed another canvas or none: a press
  // right after a hover's re-render, before the next frame, then found no node and panned instead.
  const handed: Array<HTMLCanvasElement | null> = [];
  const scene = {
    canvas: {
      set canvas(el: HTMLCanvasElement | null) {
        handed.push(el);
      },
      nodeAt: () => "a",
    },
    pressed: false,
  } as unknown as GraphScene;
  const props = { scene, nodes: 900, links: 10, onHover: () => {}, pressing: false };
  const { rerender, unmount, container } = render(<GraphCanvas {...props} hovered={null} />);
  const canvas = container.querySelector("canvas");
  rerender(<GraphCanvas {...props} hovered="a" />);
  rerender(<GraphCanvas {...props} hovered="a" pressing />);
  rerender(<GraphCanvas {...props} hovered={null} nodes={901} />);
  expect(handed).toEqual([canvas]);
  unmount();
  expect(handed).toEqual([canvas, null]);
});
