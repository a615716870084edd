package sample.util;

import java.util.Enumeration;
import java.util.NoSuchElementException;
import java.util.Vector;

/**
 * A list of strings kept in ascending order. Lookups use binary search;
 * walkers see the list as it was when they started.
 */
public class SortedList {
    private final Vector items = new Vector();
    private int changes;

    public void add(String s) {
        int lo = 0;
        int hi = items.size();
        while (lo < hi) {
            int mid = (lo + hi) >>> 1;
            if (get(mid).compareTo(s) < 0) {
                lo = mid + 1;
            } else {
                hi = mid;
            }
        }
        items.insertElementAt(s, lo);
        changes++;
    }

    public boolean contains(String s) {
        return indexOf(s) >= 0;
    }

    public int indexOf(String s) {
        int lo = 0, hi = items.size() - 1;
        while (lo <= hi) {
            int mid = (lo + hi) / 2;
            int c = get(mid).compareTo(s);
            if (c == 0) {
                return mid;
            } else if (c < 0) {
                lo = mid + 1;
            } else {
                hi = mid - 1;
            }
        }
        return -1;
    }

    public String get(int i) {
        return (String) items.elementAt(i);
    }

    public int size() {
        return items.size();
    }

    public int changes() {
        return changes;
    }

    /** The elements in order, from the smallest. */
    public Enumeration elements() {
        return new Walker(false);
    }

    /** The elements in order, from the largest. */
    public Enumeration reversed() {
        return new Walker(true);
    }

    /** Walks a snapshot of the list; an inner class, so it sees the list's fields. */
    private class Walker implements Enumeration {
        private final String[] snapshot;
        private int next;
        private final boolean backwards;

        Walker(boolean backwards) {
            this.backwards = backwards;
            snapshot = new String[items.size()];
            items.copyInto(snapshot);
        }

        public boolean hasMoreElements() {
            return next < snapshot.length;
        }

        public Object nextElement() {
            if (next >= snapshot.length) {
                throw new NoSuchElementException("walked past the end of " + snapshot.length + " elements");
            }
            int i = next++;
            return backwards ? snapshot[snapshot.length - 1 - i] : snapshot[i];
        }
    }
}
