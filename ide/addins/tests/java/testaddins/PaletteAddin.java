package testaddins;

import com.corvane.javaport.AwtWindowHook;
import com.corvane.tarnwick.addin.AddinAdapter;
import com.corvane.tarnwick.addin.impl.ComIdeEnvironment;
import java.awt.Button;
import java.awt.Frame;
import java.awt.event.ActionEvent;
import java.awt.event.ActionListener;

/**
 * A component palette of its own: a frame with one button, made inside the
 * IDE's palette panel and handed to the IDE to host. A click on the button is
 * recorded on the standard output.
 */
public class PaletteAddin extends AddinAdapter {
    public void start(ComIdeEnvironment ide) throws Exception {
        int panel = ide.requestHWnd(2);
        System.out.println("palette: panel " + (panel != 0) + ", application " + (ide.requestHWnd(1) != 0)
                           + ", other " + ide.requestHWnd(3));
        AwtWindowHook.arm(AwtWindowHook.ANY, 0, 0, panel);
        Frame frame = AwtWindowHook.createFrame(AwtWindowHook.ANY, "Test Palette");
        Button button = new Button("Palette Button");
        button.addActionListener(new ActionListener() {
            public void actionPerformed(ActionEvent e) {
                System.out.println("palette: clicked");
                System.out.flush();
            }
        });
        frame.add(button);
        frame.setSize(300, 60);
        frame.setVisible(true);
        int window = AwtWindowHook.windowOf(frame);
        ide.attachChild(2, 0, window);
        System.out.println("palette: window " + (window != 0));
        System.out.flush();
    }
}
