package hostdoubles;

import java.awt.Button;
import java.awt.Color;
import java.awt.Dimension;
import java.awt.EventQueue;
import java.awt.Label;
import java.awt.Frame;
import java.awt.event.ActionEvent;
import java.awt.event.ActionListener;

import com.corvane.javaport.AwtWindowHook;

/** A Java-side window with one button, created through the window hook. */
public class ButtonFrame {
    static Frame frame;
    static Button button;
    static int clicks;

    public static void open(final String title) throws Exception {
        EventQueue.invokeAndWait(new Runnable() {
            public void run() {
                frame = AwtWindowHook.createFrame("java.awt.Frame", title);
                frame.setBackground(new Color(0x2060A0));
                button = new Button("Press me");
                button.setBackground(new Color(0xE0E0E0));
                button.addActionListener(new ActionListener() {
                    public void actionPerformed(ActionEvent e) {
                        synchronized (ButtonFrame.class) {
                            clicks++;
                        }
                    }
                });
                Label label = new Label("An AWT frame of the hosted VM", Label.CENTER);
                label.setForeground(Color.white);
                frame.add("North", label);
                frame.add("Center", button);
                frame.setVisible(true);
            }
        });
    }

    public static synchronized int clicks() {
        return clicks;
    }

    /** The frame's size as "width x height" ("none" without a frame). */
    public static String size() throws Exception {
        final String[] out = new String[] {"none"};
        EventQueue.invokeAndWait(new Runnable() {
            public void run() {
                if (frame != null) {
                    Dimension d = frame.getSize();
                    out[0] = d.width + "x" + d.height;
                }
            }
        });
        return out[0];
    }

    /** The button's width when it is showing ("none" before). */
    public static String buttonBounds() throws Exception {
        final String[] out = new String[] {"none"};
        EventQueue.invokeAndWait(new Runnable() {
            public void run() {
                if (button != null && button.isShowing()) {
                    java.awt.Rectangle r = button.getBounds();
                    out[0] = r.width + " wide";
                }
            }
        });
        return out[0];
    }

    /** The class of the frame made last. */
    public static String frameClass() {
        return frame == null ? "none" : frame.getClass().getName();
    }

    public static void dispose() throws Exception {
        EventQueue.invokeAndWait(new Runnable() {
            public void run() {
                frame.dispose();
                frame = null;
            }
        });
    }

    /** Starts a thread that makes a frame and then dies of an exception. */
    public static void openOnFailingThread(final String title) throws Exception {
        Thread t = new Thread(new Runnable() {
            public void run() {
                Frame f = AwtWindowHook.createFrame("java.awt.Frame", title);
                f.setVisible(true);
                frame = f;
                try {
                    Thread.sleep(800);  // long enough for the panel to host it
                    throw new IllegalStateException("the designer failed");
                } catch (InterruptedException e) {
                    return;
                } finally {
                    f.dispose();
                }
            }
        });
        t.start();
    }
}
